#pragma once

#include <QDateTime>

#include <array>
#include <cstddef>

namespace core {

// Keeps the alarm notices that modem errors send to the root phone from
// feeding themselves. A notice is an SMS; when the modem refuses SMS (no
// credit: "+CMS ERROR: 21", no service centre: "+CMS ERROR: 330") the notice's
// own transmission ends in the same error, which would queue the next notice,
// and so on without end.
//
// Rule: after a notice of one kind on a channel, the next notice of that
// kind on that channel waits until (a) the channel has had a successful
// exchange (OK or +CMGS) since, and (b) kMinInterval has passed. An error that
// keeps coming with nothing good in between gives one notice; a channel that
// alternates good and bad exchanges gives at most one notice of a kind per
// interval. Pure: the caller gives the time.
class ErrorNotices {
 public:
  enum Kind : std::size_t { kError, kCme, kCms, kKinds };
  static constexpr qint64 kMinIntervalSecs = 60;

  // True when a notice of `kind` may go out for channel N now; then it counts
  // as sent.
  bool Allow(int N, Kind kind, const QDateTime& now) {
    Slot& s = slots_[std::size_t(N) & 0xFF][kind];
    if (s.sent && !(s.succeededSince && s.last.secsTo(now) >= kMinIntervalSecs)) return false;
    s = Slot{true, false, now};
    return true;
  }
  // A successful exchange on channel N.
  void Success(int N) {
    for (Slot& s : slots_[std::size_t(N) & 0xFF]) s.succeededSince = true;
  }

 private:
  struct Slot {
    bool sent = false;
    bool succeededSince = false;
    QDateTime last;
  };
  std::array<std::array<Slot, kKinds>, 256> slots_{};
};

}  // namespace core
