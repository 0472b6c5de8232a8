// The sound layer on whatever audio this machine has (usually none): every
// request returns at once, from any thread, and nothing fails.
#include "platform/sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <thread>

namespace {

// A valid 8 kHz mono 16-bit PCM wave file of `samples` samples of silence.
QByteArray SilentWave(int samples) {
  auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  const quint32 dataBytes = quint32(samples) * 2;
  QByteArray w = "RIFF" + le32(36 + dataBytes) + "WAVE";
  w += "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
  w += "data" + le32(dataBytes) + QByteArray(int(dataBytes), '\0');
  return w;
}

void ProcessEventsUntil(const std::function<bool()>& done, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(SoundPlayer, MissingFileIsSilenceAndAnExistingOneIsStarted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::SoundPlayer player;
  player.Play(dir.filePath("absent.wav"));
  player.Play(dir.filePath(""));  // a directory, not a file
  EXPECT_EQ(player.RequestCount(), 2);
  EXPECT_EQ(player.StartedCount(), 0);

  QFile f(dir.filePath("tone.wav"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(SilentWave(800));
  f.close();
  player.Play(f.fileName());
  EXPECT_EQ(player.StartedCount(), 1);
  ProcessEventsUntil([] { return false; }, 200);  // let the effect load (or fail to) without harm
}

TEST(SoundPlayer, RequestsFromOtherThreadsArriveInTheOwnerThreadWithoutWaiting) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::SoundPlayer player;
  std::thread a([&] { player.Play(dir.filePath("a.wav")); });
  std::thread b([&] { player.Play(dir.filePath("b.wav")); });
  a.join();  // returned without the owner thread running its loop
  b.join();
  EXPECT_EQ(player.RequestCount(), 0);
  ProcessEventsUntil([&] { return player.RequestCount() == 2; });
  EXPECT_EQ(player.RequestCount(), 2);
  EXPECT_EQ(player.StartedCount(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
