#pragma once

#include <string>

#include "foundation/zt_list.h"
#include "foundation/zt_pack.h"
#include "foundation/zt_string.h"
#include "transport/zt_client.h"
#include "transport/zt_message.h"

// The one shape of every networked operation: a client set up for this one
// operation, a request message with the operation's tag, one exchange, and the
// checks of the reply (tag, content present, content of the expected type).
//
// Records: lend() hands the caller's record (or one on the operation's stack)
// to the request, which never deletes it; own() hands over a record built for
// this request only, which the request deletes.

enum class ZtTimeoutRule {
  // The time-out override when it is 1 or more, else client_timeout.
  Standard,
  // Always 30000 ms (the pings).
  Fixed,
  // The client keeps its own 30000 ms (worker-side and worker-bound requests).
  ClientDefault,
};

// Texts of the content-type mismatch line; the reply's content type follows.
constexpr const char* kZtListInvalid = "list object returned invalid. - ";
constexpr const char* kZtReportInvalid = "report object returned invalid. - ";
constexpr const char* kZtResultInvalid = "result object returned invalid. - ";
constexpr const char* kZtConfigInvalid = "config object returned invalid. - ";

// Reply tags.
constexpr int kZtReplyDone = 1;
constexpr int kZtReplyFailed = 3;
constexpr int kZtReplyRefused = 4;
// Peers from this protocol version on answer with typed result records.
constexpr int kZtTypedResultVersion = 530;
// The global error of a request the supervisor answered as failed.
constexpr int kZtDeniedError = 2054;

// The text of a reply whose records cannot all be kept, and its line.
constexpr const char* kZtReplyNotKept = "the list cannot grow - the rest of the reply is dropped.";
void ztReportReplyNotKept();

// Moves every record of from to the end of to, in order; from ends empty.
// False, after the line, when to cannot grow: what was not moved stays in from.
template <class T>
bool ztMoveRecords(ZtBaseList<T>& from, ZtBaseList<T>& to) {
  while (T* e = from.at(0)) {
    if (!to.append(e)) {
      ztReportReplyNotKept();
      return false;
    }
    from.shift();
  }
  return true;
}

class ZtExchange {
 public:
  explicit ZtExchange(int tag, ZtTimeoutRule rule = ZtTimeoutRule::Standard);
  ~ZtExchange();
  ZtExchange(const ZtExchange&) = delete;
  ZtExchange& operator=(const ZtExchange&) = delete;

  ZtClient& client() { return client_; }
  ZtMessage& request() { return request_; }
  ZtMessage& reply() { return reply_; }
  const ZtMessage& reply() const { return reply_; }

  void lend(ZtPack* record) { request_.lendContent(record); }
  void own(ZtPack* record) { request_.setContent(record); }

  // The exchange functions; false when nothing usable came back.
  bool withSupervisor();
  bool withSupervisorAt(const ZtString& host);
  bool withWorker(const ZtString& host);
  bool withHost(const ZtString& host, int port);
  bool withSubSupervisorOnce();
  bool withSubSupervisor(int retries);
  // The same, with the line that the peer could not be contacted on failure.
  bool withSupervisorOrReport();
  bool withWorkerOrReport(const ZtString& host);

  int tag() const { return reply_.tag(); }
  bool typedResults() const { return reply_.version() >= kZtTypedResultVersion; }
  int contentType() const { return reply_.contentType(); }
  ZtPack* rawContent() const { return reply_.content(); }

  // A refusal (tag 4) fills the global error: an old peer's error text under
  // "ERROR" with number 100000, a peer's error record copied whole, else 2051.
  void fillGlobalError() const;
  // A refusal (tag 4) fills the global error and answers true.
  bool refused() const;

  // The reply's content when it is there and is a T (its own type id, the
  // envelope's content type and T's id all equal). Otherwise null, after
  // "ERROR: data returned blank" (unless quietBlank) or
  // "ERROR: <mismatchText><content type>".
  template <class T>
  T* contentAs(const char* mismatchText, bool quietBlank = false) {
    return static_cast<T*>(content(T::kTypeId, mismatchText, quietBlank));
  }
  // The same with T's id spelled out; any other id finds nothing, since a
  // record of another type is no T.
  template <class T>
  T* contentAs(int expectedType, const char* mismatchText, bool quietBlank = false) {
    return expectedType == T::kTypeId ? contentAs<T>(mismatchText, quietBlank) : nullptr;
  }
  // Whether a content is there and is a T, without any line.
  template <class T>
  bool contentIs() const {
    return contentIs(T::kTypeId);
  }
  // Hands the reply's content to the caller, who deletes it; null when none.
  ZtPack* takeContent();

  // Moves the records of the reply's list (an L, checked as contentAs checks
  // it) to the end of out; false when there is no such list or out cannot
  // take them all.
  template <class L>
  bool takeList(L& out, const char* mismatchText = kZtListInvalid, bool quietBlank = false) {
    L* list = contentAs<L>(mismatchText, quietBlank);
    return list && ztMoveRecords(*list, out);
  }

 private:
  ZtPack* content(int expectedType, const char* mismatchText, bool quietBlank);
  bool contentIs(int type) const;

  ZtClient client_;
  ZtMessage request_;
  ZtMessage reply_;
};

// Lines of the exchange shape, on the standard error stream.
void ztReportUnableToContactSupervisor();
void ztReportUnableToContactWorker();

// A failure the peer has no part in: the line "ERROR: " text, and the text as
// the global error (100000, under "ERROR").
void ztReportFailure(const std::string& text);

// The boundary of every operation: called in the handler of what the body
// threw (memory run out above all), it writes the line, puts the cause into
// the global error (100000, the text under "ERROR"), and the operation
// returns its failure value, so that no exception leaves it:
//   bool ztop(...) try { ... } catch (...) { return ztOperationFailed(false); }
void ztOperationFailed() noexcept;
template <class R>
R ztOperationFailed(R failure) {
  ztOperationFailed();
  return failure;
}
