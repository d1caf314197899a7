#include <gtest/gtest.h>

#include <memory>

#include "transport/zt_factory.h"

TEST(Factory, EveryCreatableIdGivesItsOwnClass) {
  const struct {
    int id;
    const char* name;
  } table[] = {
      {4, "subjob"},
      {9, "host"},
      {11, "resource_list"},
      {12, "host_list"},
      {14, "work"},
      {15, "work_list"},
      {16, "event"},
      {17, "event_list"},
      {21, "filter_list"},
      {24, "query"},
      {28, "reservation_list"},
      {32, "status_tally"},
      {33, "time"},
      {34, "history"},
      {35, "history_list"},
      {36, "log"},
      {37, "log_list"},
      {38, "data_table"},
      {39, "data_table_list"},
      {47, "callback_list"},
      {50, "config"},
      {51, "config_list"},
      {52, "error"},
      {54, "option_list"},
      {55, "string_list"},
      {56, "string_hash"},
      {62, "domain"},
      {63, "host_name"},
      {64, "host_name_list"},
      {67, "resource_hash"},
      {91, "property_list"},
      {92, "property_hash"},
      {93, "request"},
      {94, "request_list"},
      {105, "file"},
      {119, "file_list"},
      {133, "post"},
      {134, "post_list"},
      {152, "subscription"},
      {153, "subscription_list"},
      {155, "macaddress"},
      {169, "order"},
      {170, "intro"},
      {172, "supe"},
      {173, "supe_list"},
      {175, "err"},
      {176, "int_hash"},
      {181, "host_stats"},
      {200, "value"},
  };
  for (const auto& row : table) {
    std::unique_ptr<ZtPack> p(createPackObject(row.id));
    ASSERT_NE(p, nullptr) << row.id;
    EXPECT_EQ(p->typeId(), row.id);
    EXPECT_STREQ(p->typeName(), row.name);
  }
}

TEST(Factory, UnknownAndEmbeddedOnlyIdsGiveNoneWithOneLogLine) {
  // Out of range, then types that travel only inside other records.
  for (int id : {0, -1, 201, 2, 6, 8, 10, 13, 20, 22, 23, 27, 46, 49, 53, 68, 70, 71, 72, 90, 98, 124, 154, 177,
                 182, 183}) {
    testing::internal::CaptureStdout();
    ZtPack* p = createPackObject(id);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr) << id;
    EXPECT_EQ(out, "trying to decode unregistered class: " + std::to_string(id) + "\n");
  }
}
