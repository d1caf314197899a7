/*
 * Checks createPackObject() against a fixed table of ids, names and exact classes. The first test
 * creates each row's object and compares its identity with the row. The second sends a newly
 * created record through the binary form and the XML form into other objects of the same id. The
 * third takes ids outside the table and expects a null pointer and one printed line. The tests
 * share only the constant table, so they can run in any order, but a new creatable type needs a
 * row there and a higher count.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "foundation/zt_address.h"
#include "foundation/zt_config.h"
#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_path.h"
#include "foundation/zt_time.h"
#include "records/zt_access.h"
#include "records/zt_assignment.h"
#include "records/zt_callback.h"
#include "records/zt_command.h"
#include "records/zt_event.h"
#include "records/zt_history.h"
#include "records/zt_host.h"
#include "records/zt_job.h"
#include "records/zt_joblog.h"
#include "records/zt_other.h"
#include "records/zt_query.h"
#include "records/zt_resource.h"
#include "records/zt_result.h"
#include "records/zt_status.h"
#include "records/zt_subjob.h"
#include "records/zt_supe.h"
#include "records/zt_value.h"
#include "records/zt_variable.h"
#include "records/zt_work.h"
#include "transport/zt_factory.h"

namespace {

// One expected result of the factory. The id is both the argument to createPackObject() and what
// typeId() must return, and the name must equal typeName() exactly.
struct Creatable {
  int id;
  const char* name;
  // A type_index rather than a type_info, because it can be copied into the table and compared by
  // value.
  std::type_index cls;
};

// Every type the factory creates, with the exact class it must give.
const Creatable kCreatable[] = {
      {1, "job", typeid(ZtJob)},
      {4, "subjob", typeid(ZtSubjob)},
      {5, "job_list", typeid(ZtJobList)},
      {9, "host", typeid(ZtHost)},
      {11, "resource_list", typeid(ZtResourceList)},
      {12, "host_list", typeid(ZtHostList)},
      {14, "work", typeid(ZtWork)},
      {15, "work_list", typeid(ZtWorkList)},
      {16, "event", typeid(ZtEvent)},
      {17, "event_list", typeid(ZtEventList)},
      {18, "job_id_list", typeid(ZtJobIdList)},
      {19, "job_id", typeid(ZtJobId)},
      {21, "filter_list", typeid(ZtFilterList)},
      {24, "query", typeid(ZtQuery)},
      {25, "assignment", typeid(ZtAssignment)},
      {26, "assignment_list", typeid(ZtAssignmentList)},
      {28, "reservation_list", typeid(ZtReservationList)},
      {30, "command", typeid(ZtCommand)},
      {32, "status_tally", typeid(ZtStatusTally)},
      {33, "time", typeid(ZtTime)},
      {34, "history", typeid(ZtHistory)},
      {35, "history_list", typeid(ZtHistoryList)},
      {36, "log", typeid(ZtLog)},
      {37, "log_list", typeid(ZtLogList)},
      {38, "data_table", typeid(ZtDataTable)},
      {39, "data_table_list", typeid(ZtDataTableList)},
      {43, "report", typeid(ZtReport)},
      {45, "duty_list", typeid(ZtDutyList)},
      {47, "callback_list", typeid(ZtCallbackList)},
      {48, "modify_command", typeid(ZtModifyCommand)},
      {50, "config", typeid(ZtConfig)},
      {51, "config_list", typeid(ZtConfigList)},
      {52, "error", typeid(ZtOldError)},
      {54, "option_list", typeid(ZtOptionList)},
      {55, "string_list", typeid(ZtStringList)},
      {56, "string_hash", typeid(ZtStringHash)},
      {59, "work_id", typeid(ZtWorkId)},
      {60, "work_id_list", typeid(ZtWorkIdList)},
      {62, "domain", typeid(ZtDomain)},
      {63, "host_name", typeid(ZtHostname)},
      {64, "host_name_list", typeid(ZtHostnameList)},
      {67, "resource_hash", typeid(ZtResourceHash)},
      {69, "bump_command", typeid(ZtBumpCommand)},
      {91, "property_list", typeid(ZtPropertyList)},
      {92, "property_hash", typeid(ZtPropertyHash)},
      {93, "request", typeid(ZtRequest)},
      {94, "request_list", typeid(ZtRequestList)},
      {95, "access", typeid(ZtAccess)},
      {96, "access_list", typeid(ZtAccessList)},
      {105, "file", typeid(ZtFile)},
      {119, "file_list", typeid(ZtFileList)},
      {120, "variable", typeid(ZtVariable)},
      {121, "variable_list", typeid(ZtVariableList)},
      {130, "variable_id", typeid(ZtVariableId)},
      {132, "operation_id_list", typeid(ZtOperation)},
      {133, "post", typeid(ZtPost)},
      {134, "post_list", typeid(ZtPostList)},
      {152, "subscription", typeid(ZtSubscription)},
      {153, "subscription_list", typeid(ZtSubscriptionList)},
      {155, "macaddress", typeid(ZtMacAddress)},
      {169, "order", typeid(ZtOrder)},
      {170, "intro", typeid(ZtIntro)},
      {171, "sync", typeid(ZtSync)},
      {172, "supe", typeid(ZtSupe)},
      {173, "supe_list", typeid(ZtSupeList)},
      {175, "err", typeid(ZtError)},
      {176, "int_hash", typeid(ZtIntHash)},
      {181, "host_stats", typeid(ZtHostStats)},
      {188, "result", typeid(ZtResult)},
      {189, "admin_order", typeid(ZtAdminOrder)},
      {190, "admin_result", typeid(ZtAdminResult)},
      {197, "callback_id", typeid(ZtCallbackId)},
      {198, "callback_id_list", typeid(ZtCallbackIdList)},
      {200, "value", typeid(ZtValue)},
};

}  // namespace

TEST(Factory, EveryCreatableIdGivesItsOwnClass) {
  std::set<int> ids;
  for (const Creatable& row : kCreatable) {
    // insert() reports false for an id already in the set, so a row pasted twice is named here
    // instead of only upsetting the count at the end.
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    testing::internal::CaptureStdout();
    std::unique_ptr<ZtPack> p(createPackObject(row.id));
    // A known id must print nothing. The capture spans just the one call, so any output belongs to
    // this row.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << row.id;
    // Stops the test on null, because the lines below dereference the pointer.
    ASSERT_NE(p, nullptr) << row.id;
    // The class itself, not a relative sharing its id (200, 51).
    const ZtPack& object = *p;
    // Applied to a reference to a polymorphic object, typeid gives the class that was really
    // created, not ZtPack. Comparing typeId() alone would miss a wrong class that reports the same
    // id.
    EXPECT_EQ(std::type_index(typeid(object)), row.cls) << row.id;
    EXPECT_EQ(p->typeId(), row.id);
    EXPECT_STREQ(p->typeName(), row.name);
    // Deleted through its ZtPack part as the message does.
  }
  // The fuzz test counts the ids from 0 to 200 that the factory creates and expects the same 74.
  // Together the two counts show that this table leaves none of them out, so change both when a
  // type is added.
  EXPECT_EQ(ids.size(), 74u);
}

// Uses records just as the factory leaves them, with no fields set, so it covers their initial
// state; the fuzz tests cover filled ones.
TEST(Factory, EachCreatedRecordReadsBackWhatAnotherWrote) {
  for (const Creatable& row : kCreatable) {
    std::unique_ptr<ZtPack> writer(createPackObject(row.id));
    std::unique_ptr<ZtPack> reader(createPackObject(row.id));
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    writer->pack();
    int result = reader->unpack(writer->buffer(), writer->bufferLength());
    // Either result will do at this point. Whether the content survived is decided by packing the
    // reader again and comparing its bytes with the writer's.
    EXPECT_TRUE(result == kZtUnpackOk || result == kZtUnpackVersionOnly) << row.id << ": " << result;
    reader->pack();
    ASSERT_EQ(reader->bufferLength(), writer->bufferLength()) << row.id;
    // Building the strings with explicit lengths compares the whole buffers, including zero bytes,
    // where a C string comparison would stop at the first one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader->buffer()), reader->bufferLength()),
              std::string(reinterpret_cast<const char*>(writer->buffer()), writer->bufferLength()))
        << row.id;

    std::unique_ptr<ZtPack> xml(createPackObject(row.id));
    // toXml() puts its text behind the same buffer() and bufferLength() that held the packed
    // bytes, so this has to come after the binary comparison.
    ASSERT_TRUE(writer->toXml()) << row.id;
    // Read into a third, untouched object, so nothing left from the binary read can help. Only the
    // return code is checked, not the fields.
    EXPECT_EQ(xml->fromXml(reinterpret_cast<const char*>(writer->buffer()), writer->bufferLength()), kZtXmlOk)
        << row.id;
  }
}

TEST(Factory, UnknownAndEmbeddedOnlyIdsGiveNoneWithOneLogLine) {
  // Out of range; then the records that travel only inside others; then the
  // classes with type ids of their own that are not records.
  for (int id : {0, -1, 201, INT_MIN, INT_MAX,
                 2, 6, 7, 8, 10, 13, 20, 22, 23, 27, 42, 44, 46, 49, 53, 68, 70, 71, 90, 98, 101, 102, 122, 124,
                 131, 154, 174, 177, 182, 183, 186, 187,
                 72, 74, 75, 76, 77, 78, 80, 85, 89, 156, 200000}) {
    // Captured anew for each id, so that a missing line and a doubled one both show up against the
    // right id.
    testing::internal::CaptureStdout();
    ZtPack* p = createPackObject(id);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr) << id;
    // Does nothing for the expected null. If the factory did return an object, the EXPECT above
    // lets the test go on and this frees it.
    delete p;
    // The whole output is compared, line end included: id -1 must print "trying to decode
    // unregistered class: -1" once and nothing else.
    EXPECT_EQ(out, "trying to decode unregistered class: " + std::to_string(id) + "\n");
  }
}
