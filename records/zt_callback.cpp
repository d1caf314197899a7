#include "records/zt_callback.h"

#include "records/zt_names.h"

ZT_RECORD_DEFINE(ZtCallback)
ZT_CONTAINER_DEFINE(ZtList<ZtCallback>)
ZtCallbackList::~ZtCallbackList() = default;

namespace {
// Names are looked up in this order; "unknown" is the miss of both directions.
const ZtNameCode kLanguages[] = {
    {1, "perl"}, {2, "python"},     {3, "tcl"},        {4, "velt"},           {6, "post"},
    {7, "mail"}, {8, "dependency"}, {9, "auto_wrangling"}, {5, "unknown"},
};
}  // namespace

int ZtCallback::languageOf(const ZtString& name) { return ztCodeOfName(kLanguages, name, kLanguageUnknown); }

const char* ZtCallback::nameOfLanguage(int code) { return ztNameOfCode(kLanguages, code, "unknown"); }
