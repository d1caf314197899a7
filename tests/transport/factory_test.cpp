#include <gtest/gtest.h>

#include <memory>

#include "transport/zt_factory.h"

TEST(Factory, EveryCreatableIdGivesItsOwnClass) {
  const struct {
    int id;
    const char* name;
  } table[] = {{21, "filter_list"}, {24, "query"}, {32, "status_tally"}, {55, "string_list"},
               {56, "string_hash"}, {169, "order"}, {175, "err"},        {176, "int_hash"},
               {16, "event"},       {17, "event_list"},
               {133, "post"},       {134, "post_list"},
               {152, "subscription"}, {153, "subscription_list"},
               {34, "history"},     {35, "history_list"},
               {36, "log"},         {37, "log_list"}};
  for (const auto& row : table) {
    std::unique_ptr<ZtPack> p(createPackObject(row.id));
    ASSERT_NE(p, nullptr) << row.id;
    EXPECT_EQ(p->typeId(), row.id);
    EXPECT_STREQ(p->typeName(), row.name);
  }
}

TEST(Factory, UnknownAndEmbeddedOnlyIdsGiveNoneWithOneLogLine) {
  for (int id : {0, -1, 201, 2, 20, 22, 23, 71, 98, 124, 154, 72}) {
    testing::internal::CaptureStdout();
    ZtPack* p = createPackObject(id);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr) << id;
    EXPECT_EQ(out, "trying to decode unregistered class: " + std::to_string(id) + "\n");
  }
}
