#include "platform/sound/SoundPlayer.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

namespace platform {

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::Play(const QString& path) {
  if (QThread::currentThread() == thread()) {
    PlayHere(path);
    return;
  }
  QMetaObject::invokeMethod(this, [this, path] { PlayHere(path); }, Qt::QueuedConnection);
}

void SoundPlayer::PlayHere(const QString& path) {
  ++requests_;
  if (!QFileInfo(path).isFile()) return;
  if (effect_ && effect_->isPlaying()) return;  // the sound under way is not cut short
  if (!effect_) effect_ = new QSoundEffect(this);
  // setSource() loads asynchronously; play() is kept until the file is loaded
  // and dropped when it cannot be (no device, not a wave).
  effect_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  effect_->play();
  ++started_;
}

}  // namespace platform
