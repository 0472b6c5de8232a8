#include "core/tables/CodedValues.h"

namespace core {

namespace {

constexpr CodedValue kSendStatuses[] = {
    {ssQueued, "ssQueued"}, {ssInModem, "ssInModem"}, {ssSent, "ssSent"},
    {ssFailed, "ssFailed"}, {ssBarred, "ssBarred"},   {ssUnknownPhone, "ssUnknownPhone"},
};

constexpr CodedValue kCommandStatuses[] = {
    {csNew, "csNew"}, {csRunning, "csRunning"}, {csDone, "csDone"}, {csBarred, "csBarred"}, {csUnknownPhone, "csUnknownPhone"},
};

constexpr CodedValue kTypeMessages[] = {
    {tmInformation, "tmInformation"}, {tmWarning, "tmWarning"}, {tmError, "tmError"},
};

constexpr CodedValue kMessageClasses[] = {
    {mcAlarm, "ALARM"}, {mcDevParam, "DEVPARAM"}, {mcCommand, "COMMAND"}, {mcInfo, "INFO"}, {mcGps, "GPS"},
};

// The modem line parser's tags, the FTP intake's, and the command verbs'.
constexpr const char* kLogTags[] = {
    "DELIVERY REPORT", "CDS,TEXT", "CDSI", "CMT,PDU", "CMT,TEXT", "CMTI,TEXT", "FTP", "QUERY",
};

}  // namespace

std::span<const CodedValue> SendStatuses() { return kSendStatuses; }
std::span<const CodedValue> CommandStatuses() { return kCommandStatuses; }
std::span<const CodedValue> TypeMessages() { return kTypeMessages; }
std::span<const CodedValue> MessageClasses() { return kMessageClasses; }
std::span<const char* const> LogTags() { return kLogTags; }

QString CodeName(std::span<const CodedValue> codes, int value) {
  for (const CodedValue& c : codes)
    if (c.value == value) return QString::fromLatin1(c.name);
  return QString();
}

}  // namespace core
