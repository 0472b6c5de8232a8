#include "PacketSplitter.h"

#include <algorithm>

namespace platform {

PacketSplitter::PacketSplitter(Config config) : config_(std::move(config)) {
  if (config_.bufferLimit < 1) config_.bufferLimit = 1;
}

PacketSplitter PacketSplitter::lineSplitter() {
  return PacketSplitter(Config{QByteArray(), QByteArray("\r\n"), 0x3FFFF, 0x40000, false});
}

PacketSplitter PacketSplitter::promptDetector() {
  return PacketSplitter(Config{QByteArray(">"), QByteArray(), 1, 5, false});
}

void PacketSplitter::reset() {
  pending_.clear();
  inPacket_ = false;
  searched_ = 0;
}

QList<QByteArray> PacketSplitter::feed(const QByteArray& bytes) {
  QList<QByteArray> packets;
  // Appending in slices that never exceed the limit keeps the outcome the same
  // as a byte-by-byte feed, whatever the chunk size.
  qsizetype pos = 0;
  while (pos < bytes.size()) {
    const qsizetype room = std::max<qsizetype>(1, config_.bufferLimit + 1 - pending_.size());
    const qsizetype take = std::min(room, bytes.size() - pos);
    pending_.append(bytes.constData() + pos, take);
    pos += take;
    while (step(packets)) {
    }
  }
  return packets;
}

bool PacketSplitter::step(QList<QByteArray>& packets) {
  const QByteArray& start = config_.start;
  if (!inPacket_) {
    if (start.isEmpty()) {
      inPacket_ = true;
    } else {
      const qsizetype at = pending_.indexOf(start);
      if (at < 0) {
        // Keep only a tail that may still grow into the start string.
        const qsizetype keep = std::min(pending_.size(), start.size() - 1);
        pending_.remove(0, pending_.size() - keep);
        return false;
      }
      pending_.remove(0, at);
      inPacket_ = true;
    }
    searched_ = start.size();
  }

  const qsizetype limit = config_.bufferLimit;
  const qsizetype window = std::min(pending_.size(), limit);  // bytes a packet may use
  const qsizetype size = config_.size;

  // The packet ends at the first byte that completes the stop string or
  // brings its length to `size`; the earlier of the two wins.
  if (!config_.stop.isEmpty()) {
    const qsizetype from = std::max<qsizetype>(start.size(), searched_ - (config_.stop.size() - 1));
    const qsizetype at = pending_.indexOf(config_.stop, from);
    const qsizetype end = at < 0 ? -1 : at + config_.stop.size();
    if (at >= 0 && end <= window && (size <= 0 || end <= size)) {
      emitPacket(packets, at, end);
      return true;
    }
    searched_ = pending_.size();
  }
  if (size > 0 && size <= window) {
    emitPacket(packets, size, size);
    return true;
  }
  if (pending_.size() > limit) {
    dropped_ += pending_.size();
    reset();
    return false;
  }
  return false;
}

void PacketSplitter::emitPacket(QList<QByteArray>& packets, qsizetype bodyEnd, qsizetype consumed) {
  QByteArray packet;
  if (config_.includeStrings) {
    packet = pending_.left(consumed);
  } else {
    const qsizetype from = config_.start.size();
    packet = pending_.mid(from, std::max<qsizetype>(0, bodyEnd - from));
  }
  packets.append(packet);
  pending_.remove(0, consumed);
  inPacket_ = false;
  searched_ = 0;
}

}  // namespace platform
