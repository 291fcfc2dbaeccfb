/*
 * Wraps a QMediaPlayer behind the AudioPlayer calls, turning its milliseconds into seconds and
 * back. Opening is asynchronous: open() sets the source, the player's signals report the outcome,
 * and answer() passes the first one to onOpened through the event loop.
 */
#include "platform/playback/qt/QtAudioPlayer.h"

#include <QMetaObject>
#include <QUrl>

#include <cmath>

namespace corvela {

QtAudioPlayer::QtAudioPlayer() {
    player_.setAudioOutput(&output_);
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::LoadedMedia) {
                    answer(true);
                } else if (status == QMediaPlayer::InvalidMedia) {
                    answer(false);
                }
            });
    // An error may come along with InvalidMedia, or long after a good opening; answered_ drops
    // whatever follows the first outcome.
    connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { answer(false); });
}

void QtAudioPlayer::answer(bool ok) {
    if (answered_) {
        return;
    }
    answered_ = true;
    // Queued, and through a copy of the callback: the receiver may drop this player, which must
    // not happen inside the media player's signal nor inside the callback being run.
    QMetaObject::invokeMethod(
        this,
        [this, ok] {
            // An unset onOpened is skipped, since calling an empty std::function throws.
            if (const auto answered = onOpened) {
                answered(ok);
            }
        },
        Qt::QueuedConnection);
}

void QtAudioPlayer::open(const std::string& file) {
    player_.setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
}

double QtAudioPlayer::duration() const {
    return static_cast<double>(player_.duration()) / 1000.0;
}

double QtAudioPlayer::position() const {
    return static_cast<double>(player_.position()) / 1000.0;
}

void QtAudioPlayer::setPosition(double seconds) {
    // Rounded rather than cut to whole milliseconds: 1.2346 s gives 1235, not 1234.
    player_.setPosition(static_cast<qint64>(std::llround(seconds * 1000)));
}

void QtAudioPlayer::setRate(double rate) {
    player_.setPlaybackRate(rate);
}

bool QtAudioPlayer::play() {
    player_.play();
    return player_.playbackState() == QMediaPlayer::PlayingState;
}

void QtAudioPlayer::pause() {
    player_.pause();
}

bool QtAudioPlayer::isPlaying() const {
    return player_.playbackState() == QMediaPlayer::PlayingState;
}

} // namespace corvela
