#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QSoundEffect;

namespace platform {

// Plays wave files asynchronously, in the manner of a "play and return" system
// sound call without stopping a sound already under way: while one sound of
// this player is playing, a request for another is dropped.
//
// The player belongs to the thread that created it, which must run an event
// loop; Play() may be called from any thread and never waits. A missing file,
// a file that is not a wave, or a machine without an audio device play
// nothing and report nothing.
class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  explicit SoundPlayer(QObject* parent = nullptr);
  ~SoundPlayer() override;

  // Any thread. Returns at once; the sound (if any) starts in the owner thread.
  void Play(const QString& path);

  // Requests that reached the owner thread, and those of them that found an
  // existing file and no other sound playing (whether a device then made them
  // audible is not known here). For tests and diagnostics.
  int RequestCount() const { return requests_.load(); }
  int StartedCount() const { return started_.load(); }

 private:
  void PlayHere(const QString& path);

  QSoundEffect* effect_ = nullptr;  // made at the first sound
  std::atomic<int> requests_{0};
  std::atomic<int> started_{0};
};

}  // namespace platform
