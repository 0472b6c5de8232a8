#pragma once

#include <QByteArray>
#include <QList>

namespace platform {

// Cuts a received byte stream into packets. It holds no port: the owner feeds
// it every byte that arrives and gets the finished packets back. The result
// does not depend on how the stream was chunked.
//
// A packet begins with the start string (or anywhere when it is empty; bytes
// before a start string are skipped) and ends with the byte that completes the
// stop string, or with the byte that brings it to `size` bytes (counted from
// its beginning, start and stop strings included; 0 = no size), whichever
// comes first. With the strings not included, a packet is the bytes between
// them; one cut by its size keeps whatever part of a stop string it holds.
//
// Buffer limit: at most `bufferLimit` bytes of an unfinished packet (start
// string included) are held. When the next byte would exceed it, the pending
// bytes and that byte are dropped (counted in droppedBytes()) and the splitter
// looks for the next start string, as after a finished packet. So a runaway
// packet never grows the buffer and never surfaces as a truncated packet.
class PacketSplitter {
 public:
  struct Config {
    QByteArray start;
    QByteArray stop;
    qsizetype size = 0;
    qsizetype bufferLimit = 0x40000;
    bool includeStrings = false;
  };

  explicit PacketSplitter(Config config);

  // Every line without its CR LF (possibly empty): empty start, stop "\r\n",
  // size 0x3FFFF, limit 0x40000, strings not included.
  static PacketSplitter lineSplitter();
  // One empty packet per ">" anywhere in the stream: start ">", no stop,
  // size 1, limit 5, strings not included.
  static PacketSplitter promptDetector();

  QList<QByteArray> feed(const QByteArray& bytes);
  void reset();

  const Config& config() const { return config_; }
  qsizetype pendingBytes() const { return pending_.size(); }
  qint64 droppedBytes() const { return dropped_; }

 private:
  // Moves what it can from pending_ into packets; false when more bytes are needed.
  bool step(QList<QByteArray>& packets);
  void emitPacket(QList<QByteArray>& packets, qsizetype bodyEnd, qsizetype consumed);

  Config config_;
  QByteArray pending_;      // from the packet's start string on (or unmatched tail)
  bool inPacket_ = false;   // pending_ begins with the start string
  qsizetype searched_ = 0;  // bytes of pending_ already searched for the stop string
  qint64 dropped_ = 0;
};

}  // namespace platform
