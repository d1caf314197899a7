#include <gtest/gtest.h>

#include <memory>

#include "records/zt_subjob.h"
#include "records/zt_value.h"
#include "transport/zt_factory.h"

TEST(Factory, EveryCreatableIdGivesItsOwnClass) {
  const struct {
    int id;
    const char* name;
  } table[] = {{4, "subjob"},         {11, "resource_list"},    {21, "filter_list"},
               {24, "query"},         {28, "reservation_list"}, {32, "status_tally"},
               {55, "string_list"},   {56, "string_hash"},      {67, "resource_hash"},
               {91, "property_list"}, {92, "property_hash"},    {169, "order"},
               {175, "err"},          {176, "int_hash"},        {200, "value"}};
  for (const auto& row : table) {
    std::unique_ptr<ZtPack> p(createPackObject(row.id));
    ASSERT_NE(p, nullptr) << row.id;
    EXPECT_EQ(p->typeId(), row.id);
    EXPECT_STREQ(p->typeName(), row.name);
  }
}

TEST(Factory, UnknownAndEmbeddedOnlyIdsGiveNoneWithOneLogLine) {
  for (int id : {0, -1, 201, 2, 20, 22, 23, 71, 98, 124, 154, 72, 6, 10, 27, 68, 90}) {
    testing::internal::CaptureStdout();
    ZtPack* p = createPackObject(id);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr) << id;
    EXPECT_EQ(out, "trying to decode unregistered class: " + std::to_string(id) + "\n");
  }
}

TEST(Factory, ValueIdGivesThePlainValue) {
  std::unique_ptr<ZtPack> p(createPackObject(200));
  auto* value = dynamic_cast<ZtValue*>(p.get());
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value->kindName(), "value");
}

TEST(Factory, SubjobComesWithoutAnOwningJob) {
  std::unique_ptr<ZtPack> p(createPackObject(4));
  auto* subjob = dynamic_cast<ZtSubjob*>(p.get());
  ASSERT_NE(subjob, nullptr);
  EXPECT_EQ(subjob->pid(), ZtSubjob::kNoJob);
}
