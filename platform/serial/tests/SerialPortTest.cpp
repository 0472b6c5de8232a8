#include "tools/testing/EventLoopWait.h"
#include "platform/serial/LineSettings.h"
#include "platform/serial/PortNames.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/tests/PtyPair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <termios.h>

#include <atomic>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Runs the calling thread's event loop until `done` holds or the time is up.
template <typename Pred>
bool processUntil(Pred done, std::chrono::milliseconds within = 3000ms) {
  return quillmar::testing::ProcessUntil(done, within);
}

void processFor(std::chrono::milliseconds span) { quillmar::testing::ProcessFor(span); }

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(QDir().mkpath(root.path() + "/dev"));
    qputenv("QUILLMAR_ROOT", root.path().toLocal8Bit());
  }

  bool link(int n, const QString& target) {
    return QFile::link(target, root.path() + "/dev/COM" + QString::number(n));
  }

  // COM7 linked to the pty, opened with the given settings.
  bool openPort(SerialPort& port, SerialSettings settings = {}) {
    if (!QFile::exists(root.path() + "/dev/COM7") && !link(7, pty.slavePath())) return false;
    settings.port = "COM7";
    port.setSettings(settings);
    return port.open();
  }

  QTemporaryDir root;
  PtyPair pty;
};

}  // namespace

TEST(SerialLineSettings, MapsEverySettingToTermios) {
  struct Case {
    SerialSettings settings;
    tcflag_t set;
    tcflag_t clear;
    speed_t speed;
  };
  auto settings = [](int baud, int bits, StopBits stop, Parity parity, FlowControl flow) {
    SerialSettings s;
    s.baudRate = baud;
    s.dataBits = bits;
    s.stopBits = stop;
    s.parity = parity;
    s.flowControl = flow;
    return s;
  };
  const Case cases[] = {
      {settings(9600, 8, StopBits::One, Parity::None, FlowControl::None), CS8, CSTOPB | PARENB | CRTSCTS, B9600},
      {settings(115200, 7, StopBits::Two, Parity::Odd, FlowControl::Hardware), CS7 | CSTOPB | PARENB | PARODD | CRTSCTS,
       CMSPAR, B115200},
      {settings(19200, 5, StopBits::OneAndHalf, Parity::Even, FlowControl::None), CS5 | CSTOPB | PARENB,
       PARODD | CMSPAR, B19200},
      {settings(57600, 8, StopBits::One, Parity::Mark, FlowControl::None), CS8 | PARENB | PARODD | CMSPAR, CSTOPB,
       B57600},
      {settings(4800, 6, StopBits::One, Parity::Space, FlowControl::Software), CS6 | PARENB | CMSPAR, PARODD, B4800},
  };
  for (const auto& c : cases) {
    termios tio{};
    tio.c_cflag = CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CS5;  // leftovers must go
    tio.c_lflag = ICANON | ECHO;
    EXPECT_TRUE(ApplyLineSettings(c.settings, tio));
    EXPECT_EQ(tio.c_cflag & CSIZE, c.set & CSIZE);
    EXPECT_EQ(tio.c_cflag & (c.set & ~CSIZE), c.set & ~CSIZE);
    EXPECT_EQ(tio.c_cflag & c.clear, 0u);
    EXPECT_EQ(bool(tio.c_iflag & IXON), c.settings.flowControl == FlowControl::Software);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cc[VMIN], 1);
  }
  termios tio{};
  EXPECT_FALSE(ApplyLineSettings(settings(250000, 8, StopBits::One, Parity::None, FlowControl::None), tio));
  EXPECT_NE(cfgetospeed(&tio), B0);  // B0 would drop DTR
}

// A pty keeps 8 data bits without parity whatever it is told, but stop bits,
// flow control, raw mode and the speed reach it.
TEST_F(SerialPortTest, SerialPortAppliesTheLineSettingsToTheDevice) {
  SerialSettings s;
  s.baudRate = 115200;
  s.stopBits = StopBits::Two;
  s.flowControl = FlowControl::Hardware;
  SerialPort port;
  ASSERT_TRUE(openPort(port, s)) << port.errorString().toStdString();
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.master(), &tio), 0);  // a master reports its slave's settings
  EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), tcflag_t(CSTOPB | CRTSCTS));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
}

TEST_F(SerialPortTest, SerialPortOpensWithACustomRate) {
  SerialPort port;
  SerialSettings s;
  s.baudRate = 250000;
  ASSERT_TRUE(openPort(port, s)) << port.errorString().toStdString();
}

TEST_F(SerialPortTest, SerialPortDtrRefusedByAPtyIsOnlyAWarning) {
  SerialPort port;
  QStringList warned;
  QObject::connect(&port, &SerialPort::warning, [&](const QString& text) { warned << text; });
  ASSERT_TRUE(openPort(port)) << port.errorString().toStdString();
  EXPECT_TRUE(port.isOpen());
  ASSERT_EQ(warned.size(), 1);
  EXPECT_TRUE(warned[0].contains("DTR"));
  EXPECT_EQ(port.warnings(), warned);
  EXPECT_TRUE(port.write("AT\r"));
  EXPECT_EQ(pty.receive(3), "AT\r");
}

TEST_F(SerialPortTest, SerialPortOpenFailsClearly) {
  SerialPort port;
  port.setSettings(SerialSettings{.port = "COM9"});
  EXPECT_FALSE(port.open());
  EXPECT_TRUE(port.errorString().contains("COM9"));

  SerialPort first, second;
  ASSERT_TRUE(openPort(first));
  EXPECT_FALSE(openPort(second));
  EXPECT_TRUE(second.errorString().contains("in use"));
  EXPECT_FALSE(second.write("x"));
}

TEST_F(SerialPortTest, SerialPortDeliversInTheOwnerThreadWhateverTheChunking) {
  QThread owner;
  owner.start();
  QObject inOwner;  // runs the set-up and tear-down in the owner thread
  inOwner.moveToThread(&owner);
  SerialPort* port = nullptr;
  QByteArray got;
  std::atomic<bool> wrongThread{false};
  std::mutex gotMutex;
  bool opened = false;
  QString error;
  QMetaObject::invokeMethod(
      &inOwner,
      [&] {
        port = new SerialPort;
        QObject::connect(port, &SerialPort::received, port, [&, port](const QByteArray& bytes) {
          if (QThread::currentThread() != port->thread()) wrongThread = true;
          std::lock_guard lock(gotMutex);
          got += bytes;
        });
        link(7, pty.slavePath());
        port->setSettings(SerialSettings{.port = "COM7"});
        opened = port->open();
        error = port->errorString();
      },
      Qt::BlockingQueuedConnection);
  ASSERT_TRUE(opened) << error.toStdString();
  EXPECT_EQ(port->thread(), &owner);

  QByteArray sent;
  for (int i = 0; i < 200; ++i) {
    const QByteArray chunk = QByteArray::number(i).repeated(1 + (i * 37) % 900) + "\r\n";
    ASSERT_TRUE(pty.send(chunk));
    sent += chunk;
    if (i % 17 == 0) QThread::msleep(2);
  }
  const bool all = processUntil([&] {
    std::lock_guard lock(gotMutex);
    return got.size() >= sent.size();
  });
  EXPECT_TRUE(all);
  {
    std::lock_guard lock(gotMutex);
    EXPECT_EQ(got, sent);
  }
  EXPECT_FALSE(wrongThread);
  QMetaObject::invokeMethod(&inOwner, [&] { delete port; },
                            Qt::BlockingQueuedConnection);
  QMetaObject::invokeMethod(&inOwner, [&] { inOwner.moveToThread(QCoreApplication::instance()->thread()); },
                            Qt::BlockingQueuedConnection);
  owner.quit();
  owner.wait();
}

// Writes from four threads at once: the pty carries every write whole, even
// when the kernel takes a write in several parts.
TEST_F(SerialPortTest, SerialPortWritesFromManyThreadsNeverInterleave) {
  SerialPort port;
  ASSERT_TRUE(openPort(port)) << port.errorString().toStdString();
  constexpr int kThreads = 4, kWrites = 40, kSize = 3000;
  std::atomic<bool> readerDone{false};
  QByteArray stream;
  std::thread reader([&] {
    stream = pty.receive(qsizetype(kThreads) * kWrites * kSize, 60s);
    readerDone = true;
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      const QByteArray record(kSize, char('a' + t));
      for (int i = 0; i < kWrites; ++i)
        if (!port.write(record)) ++failures;
    });
  for (auto& w : writers) w.join();
  reader.join();
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(stream.size(), qsizetype(kThreads) * kWrites * kSize);
  // Consecutive writes of one thread merge into one run; any run that is not
  // a whole number of records means two writes were mixed.
  qsizetype runStart = 0;
  for (qsizetype i = 1; i <= stream.size(); ++i) {
    if (i == stream.size() || stream[i] != stream[runStart]) {
      EXPECT_EQ((i - runStart) % kSize, 0) << "run of '" << stream[runStart] << "' at " << runStart;
      runStart = i;
    }
  }
}

TEST_F(SerialPortTest, SerialPortWriteTimesOutWhenNobodyReads) {
  SerialPort port;
  ASSERT_TRUE(openPort(port));
  port.setWriteTimeouts(200ms, 0ms);
  EXPECT_EQ(port.writeTimeout(10), 200ms);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.write(QByteArray(60000, 'x')));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(port.errorString().contains("time-out")) << port.errorString().toStdString();
  EXPECT_FALSE(port.hasFailed());  // a slow peer is not a dead port

  SerialPort defaults;
  EXPECT_EQ(defaults.writeTimeout(5), 3500ms);
  EXPECT_EQ(defaults.inputBufferSize(), 0x40000);
  EXPECT_EQ(defaults.outputBufferSize(), 0xFFFF);
  EXPECT_FALSE(port.write(QByteArray(0x10000, 'x')));
  EXPECT_TRUE(port.errorString().contains("output buffer"));
}

TEST_F(SerialPortTest, SerialPortHangUpIsReportedOnce) {
  SerialPort port;
  ASSERT_TRUE(openPort(port));
  int failures = 0;
  QByteArray got;
  QObject::connect(&port, &SerialPort::failed, [&](const QString&) { ++failures; });
  QObject::connect(&port, &SerialPort::received, [&](const QByteArray& b) { got += b; });
  ASSERT_TRUE(pty.send("last words\r\n"));
  ASSERT_TRUE(processUntil([&] { return got.size() == 12; }));
  pty.closeMaster();
  EXPECT_TRUE(processUntil([&] { return failures > 0; }));
  processFor(300ms);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(got, "last words\r\n");
  EXPECT_TRUE(port.hasFailed());
  EXPECT_TRUE(port.errorString().contains("COM7"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.write("AT\r"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
  processFor(100ms);
  EXPECT_EQ(failures, 1);
}

TEST_F(SerialPortTest, SerialPortEnumeratesLinksToCharacterDevices) {
  PtyPair other;
  ASSERT_TRUE(other.ok());
  QFile plain(root.path() + "/plain");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  ASSERT_TRUE(link(10, pty.slavePath()));
  ASSERT_TRUE(link(2, other.slavePath()));
  ASSERT_TRUE(link(3, plain.fileName()));              // a file is no port
  ASSERT_TRUE(link(4, root.path() + "/nothing"));      // dangling
  ASSERT_TRUE(link(255, pty.slavePath()));
  ASSERT_TRUE(QFile::link(pty.slavePath(), root.path() + "/dev/COM256"));  // out of range
  EXPECT_EQ(EnumeratePorts(root.path()), (QStringList{"COM2", "COM10", "COM255"}));
  EXPECT_TRUE(PortExists("COM10", root.path()));
  EXPECT_FALSE(PortExists("COM3", root.path()));
  EXPECT_FALSE(PortExists("COM4", root.path()));

  SerialPort port;
  port.setSettings(SerialSettings{.port = "COM3"});
  EXPECT_FALSE(port.open());
  EXPECT_TRUE(port.errorString().contains("not a character device"));
}

TEST(SerialPortNames, OnlyComAndANumberInRange) {
  EXPECT_EQ(PortNumber("COM1"), 1);
  EXPECT_EQ(PortNumber("com255"), 255);
  EXPECT_EQ(PortNumber("COM0"), std::nullopt);
  EXPECT_EQ(PortNumber("COM256"), std::nullopt);
  EXPECT_EQ(PortNumber("COM03"), std::nullopt);
  EXPECT_EQ(PortNumber("COM3x"), std::nullopt);
  EXPECT_EQ(PortNumber("LPT1"), std::nullopt);
  EXPECT_EQ(PortLinkPath("COM12", "/r"), "/r/dev/COM12");
  EXPECT_EQ(PortLinkPath("/dev/ttyUSB0", "/r"), "/dev/ttyUSB0");
  EXPECT_EQ(PortLinkPath("COM", "/r"), "");
}
