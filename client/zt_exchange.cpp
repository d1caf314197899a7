#include "client/zt_exchange.h"

#include <exception>
#include <new>
#include <string>

#include "client/zt_settings.h"
#include "foundation/zt_globals.h"
#include "foundation/zt_log.h"
#include "records/zt_other.h"

ZtExchange::~ZtExchange() = default;

ZtExchange::ZtExchange(int tag, ZtTimeoutRule rule) : request_(tag) {
  client_.setSupervisor(ztgetsupervisor());
  switch (rule) {
    case ZtTimeoutRule::Standard: {
      int ms = ztTimeoutOverride();
      client_.setTimeout(ms >= 1 ? ms : client_.config().clientTimeout());
      break;
    }
    case ZtTimeoutRule::Fixed:
      client_.setTimeout(ZtClient::kDefaultTimeoutMs);
      break;
    case ZtTimeoutRule::ClientDefault:
      break;
  }
}

bool ZtExchange::withSupervisor() { return client_.converseSupervisor(request_, reply_); }

bool ZtExchange::withSupervisorAt(const ZtString& host) {
  return client_.converseSupervisorAt(host, request_, reply_);
}

bool ZtExchange::withWorker(const ZtString& host) { return client_.converseWorker(host, request_, reply_); }

bool ZtExchange::withHost(const ZtString& host, int port) {
  return client_.converse(host, port, request_, reply_);
}

bool ZtExchange::withSubSupervisorOnce() { return client_.converseSubSupervisorOnce(request_, reply_); }

bool ZtExchange::withSubSupervisor(int retries) {
  return client_.converseSubSupervisor(request_, reply_, retries);
}

bool ZtExchange::withSupervisorOrReport() {
  if (withSupervisor()) return true;
  ztReportUnableToContactSupervisor();
  return false;
}

bool ZtExchange::withWorkerOrReport(const ZtString& host) {
  if (withWorker(host)) return true;
  ztReportUnableToContactWorker();
  return false;
}

bool ZtExchange::contentIs(int type) const {
  const ZtPack* c = reply_.content();
  return c && c->typeId() == type && reply_.contentType() == type;
}

ZtPack* ZtExchange::takeContent() { return reply_.releaseContent(); }

void ZtExchange::fillGlobalError() const {
  const ZtPack* c = reply_.content();
  if (c && c->typeId() == ZtOldError::kTypeId) {
    const ZtString text = static_cast<const ZtOldError*>(c)->value();
    ztUpdateGlobalError([&](ZtError& e) {
      e.setValue("ERROR", text);
      e.setNumber(100000);
    });
  } else if (c && c->typeId() == ZtError::kTypeId) {
    ztSetGlobalError(*static_cast<const ZtError*>(c));
  } else {
    // No content, or a record no peer sends as a refusal: the refusal without
    // a reason.
    ztSetGlobalErrorNumber(2051);
  }
}

bool ZtExchange::refused() const {
  if (tag() != kZtReplyRefused) return false;
  fillGlobalError();
  return true;
}

ZtPack* ZtExchange::content(int expectedType, const char* mismatchText, bool quietBlank) {
  ZtPack* c = reply_.content();
  if (!c) {
    if (!quietBlank) ztLogError("data returned blank");
    return nullptr;
  }
  if (c->typeId() != reply_.contentType() || c->typeId() != expectedType) {
    ztLogError(std::string(mismatchText) + std::to_string(reply_.contentType()));
    return nullptr;
  }
  return c;
}

void ztReportUnableToContactSupervisor() { ztLogError("unable to contact supervisor."); }
void ztReportUnableToContactWorker() { ztLogError("unable to contact worker."); }
void ztReportReplyNotKept() { ztLogError(kZtReplyNotKept); }

void ztReportFailure(const std::string& text) {
  const ZtString value(text.c_str(), static_cast<int>(text.size()));
  ztUpdateGlobalError([&](ZtError& e) {
    e.setValue("ERROR", value);
    e.setNumber(100000);
  });
  ztLogError(text);
}

void ztOperationFailed() noexcept {
  const char* cause = "unexpected failure";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    cause = "out of memory";
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
  }
  // With memory gone even the line may not be had; the failure stands anyway.
  try {
    ztReportFailure(std::string(cause) + ".");
  } catch (...) {
  }
}
