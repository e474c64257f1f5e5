#include "host/request_table.h"

#include "host/host_side.h"
#include "protocol/requests.h"

namespace {

constexpr Shown kNumber = Shown::U32;
constexpr Shown kText = Shown::TEXT;

const RequestInfo kRequests[] = {
    // From the host to the plug-in.
    {RQ_START, "start", kNumber, kNumber, false, nullptr},
    {RQ_STOP, "stop", kNumber, kNumber, false, nullptr},
    {RQ_DEFINE_COLUMNS, "define columns", kNumber, kNumber, false, nullptr},
    {RQ_BUILD_INTERFACE, "build interface", kNumber, kNumber, false, nullptr},
    {RQ_VERSION, "version", kNumber, kNumber, true, nullptr},
    {RQ_IDENT_30013, "", kNumber, kNumber, true, nullptr},
    {RQ_IDENT_30016, "", kNumber, kNumber, true, nullptr},
    // From the plug-in to the host.
    {RQ_LOG, "(log)", kText, kNumber, false, &HostSide::answerLog},
    {RQ_FIND_CONTACT, "(find contact)", kNumber, kText, false, &HostSide::answerFindContact},
    {RQ_DEFINE_COLUMN, "(define column)", kNumber, kNumber, false, &HostSide::answerDefineColumn},
    {RQ_ADD_ITEM, "(add item)", kNumber, kNumber, false, &HostSide::answerAddItem},
    {RQ_SHOW_NOTICE, "(show notice)", kText, kNumber, false, &HostSide::answerShowNotice},
};

const RequestInfo kUnknown = {0, "", kNumber, kNumber, false, nullptr};

}  // namespace

const RequestInfo& requestInfo(uint32_t code) {
  for (const RequestInfo& info : kRequests) {
    if (info.code == code) return info;
  }
  return kUnknown;
}
