#pragma once

#include "platform/serial/SerialSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>

class QSocketNotifier;

namespace platform {

// A serial port on POSIX termios. Belongs to the thread that created it (its
// owner): received bytes arrive there through `received`. `write` may be called
// from any thread; one write is never interleaved with another.
//
// A hang-up, an I/O error or a vanished device marks the port failed: `failed`
// is emitted once, reading stops, and every later write fails at once. The port
// stays failed until it is closed.
class SerialPort : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kDefaultInputBuffer = 0x40000;
  static constexpr qsizetype kDefaultOutputBuffer = 0xFFFF;
  static constexpr std::chrono::milliseconds kDefaultWriteConstant{3000};
  static constexpr std::chrono::milliseconds kDefaultWritePerByte{100};

  explicit SerialPort(QObject* parent = nullptr);
  ~SerialPort() override;

  void setSettings(const SerialSettings& settings);
  const SerialSettings& settings() const { return settings_; }

  // Owner's limits: at most `input` bytes are read and delivered in one go; a
  // single write of more than `output` bytes is refused.
  void setBufferSizes(qsizetype input, qsizetype output);
  qsizetype inputBufferSize() const { return inputBuffer_; }
  qsizetype outputBufferSize() const { return outputBuffer_; }

  // A write must complete within constant + perByte × its size.
  void setWriteTimeouts(std::chrono::milliseconds constant, std::chrono::milliseconds perByte);
  std::chrono::milliseconds writeTimeout(qsizetype bytes) const;

  // Opens the device of settings().port (below the machine root for "COM" + N;
  // `machineRoot` empty = platform::MachineRoot()) in raw mode, applies the
  // line settings, raises DTR and clears both buffers. False with
  // errorString() when it cannot. A device that refuses DTR (a
  // pseudo-terminal) only adds a warning.
  bool open(const QString& machineRoot = QString());
  // Owner thread only.
  void close();

  bool isOpen() const { return fd_.load() >= 0; }
  bool hasFailed() const { return failed_.load(); }
  QString devicePath() const { return devicePath_; }
  QString errorString() const;
  QStringList warnings() const { return warnings_; }

  // Thread-safe. Writes all bytes within the write time-out or fails
  // (errorString() says why). False at once when the port is closed or failed.
  bool write(const QByteArray& bytes);

 signals:
  void received(const QByteArray& bytes);
  void failed(const QString& reason);
  void warning(const QString& text);

 private:
  void onReadable();
  void markFailed(const QString& reason, bool inReader);
  void setError(const QString& text);
  bool configure(int fd, QString* error);

  SerialSettings settings_;
  qsizetype inputBuffer_ = kDefaultInputBuffer;
  qsizetype outputBuffer_ = kDefaultOutputBuffer;
  std::chrono::milliseconds writeConstant_ = kDefaultWriteConstant;
  std::chrono::milliseconds writePerByte_ = kDefaultWritePerByte;

  std::atomic<int> fd_{-1};
  std::atomic<bool> failed_{false};
  QString devicePath_;
  QStringList warnings_;
  QSocketNotifier* notifier_ = nullptr;

  std::mutex writeMutex_;          // one write at a time; close waits for it
  mutable std::mutex errorMutex_;  // errorString_ is set from writing threads
  QString errorString_;
};

}  // namespace platform
