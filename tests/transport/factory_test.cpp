#include <gtest/gtest.h>

#include <memory>

#include "transport/zt_factory.h"

TEST(Factory, EveryCreatableIdGivesItsOwnClass) {
  const struct {
    int id;
    const char* name;
  } table[] = {{21, "filter_list"}, {24, "query"}, {32, "status_tally"}, {55, "string_list"},
               {56, "string_hash"}, {169, "order"}, {175, "err"},        {176, "int_hash"},
               {14, "work"},
               {15, "work_list"},
               {47, "callback_list"},
               {9, "host"},
               {12, "host_list"},
               {63, "host_name"},
               {64, "host_name_list"}};
  for (const auto& row : table) {
    std::unique_ptr<ZtPack> p(createPackObject(row.id));
    ASSERT_NE(p, nullptr) << row.id;
    EXPECT_EQ(p->typeId(), row.id);
    EXPECT_STREQ(p->typeName(), row.name);
  }
}

TEST(Factory, UnknownAndEmbeddedOnlyIdsGiveNoneWithOneLogLine) {
  for (int id : {0, -1, 201, 2, 20, 22, 23, 71, 98, 124, 154, 72,
                 46, 70, 8}) {
    testing::internal::CaptureStdout();
    ZtPack* p = createPackObject(id);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr) << id;
    EXPECT_EQ(out, "trying to decode unregistered class: " + std::to_string(id) + "\n");
  }
}
