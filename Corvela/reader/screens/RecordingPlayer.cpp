/*
 * Drives one audio player for the loaded recording and mirrors its state into properties that QML
 * binds to. load() replaces the player and starts an open; opened() takes the answer, and play(),
 * seek() and playPassage() return at once until it has come in as a success. While playing, the
 * follow_ timer calls tick(), which copies the playhead into position_, ends a passage and looks
 * up the line. The private setters emit only on a real change, so a tick that finds nothing new is
 * silent.
 */
#include "reader/screens/RecordingPlayer.h"

#include "platform/playback/Playback.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace corvela {

RecordingPlayer::RecordingPlayer(QObject* parent) : QObject(parent) {
    follow_.setInterval(kFollowMs);
    follow_.setTimerType(Qt::PreciseTimer);
    connect(&follow_, &QTimer::timeout, this, &RecordingPlayer::tick);
}

RecordingPlayer::~RecordingPlayer() = default;

QString RecordingPlayer::stateName() const {
    switch (state_) {
    case State::none:
        return QStringLiteral("none");
    case State::loading:
        return QStringLiteral("loading");
    case State::ready:
        return QStringLiteral("ready");
    case State::failed:
        return QStringLiteral("failed");
    }
    return {};
}

void RecordingPlayer::log(char level, const QString& message) const {
    if (log_) {
        log_(level, message);
    }
}

void RecordingPlayer::setState(State state) {
    if (state_ != state) {
        state_ = state;
        emit stateChanged();
    }
}

void RecordingPlayer::setPosition(double seconds) {
    if (position_ != seconds) {
        position_ = seconds;
        emit positionChanged();
    }
}

void RecordingPlayer::setRange(std::optional<LineRanges::Range> range) {
    if (range_ != range) {
        range_ = range;
        emit rangeChanged();
    }
}

void RecordingPlayer::setCurrentLine(std::optional<int> line) {
    if (currentLine_ != line) {
        currentLine_ = line;
        emit currentLineChanged();
    }
}

// Kept even with no player loaded: opened() and play() hand rate_ to the player, so a speed chosen
// early still applies.
void RecordingPlayer::setRate(double rate) {
    if (rate_ != rate) {
        rate_ = rate;
        if (player_) {
            player_->setRate(rate_);
        }
        emit rateChanged();
    }
}

double RecordingPlayer::playerTime() const {
    return player_ ? player_->position() : 0;
}

void RecordingPlayer::setPlayerTime(double seconds) {
    if (player_) {
        player_->setPosition(seconds);
    }
}

void RecordingPlayer::load(const std::optional<QString>& file) {
    // loaded_ is also kept after a failed open, so asking again for a file that failed does
    // nothing until another value, or none, has been loaded in between.
    if (file == loaded_) {
        return;
    }
    // Has to come while the old player still exists: pause() reads its time for the log and sends
    // playingChanged before the player is dropped.
    pause();
    setCurrentLine(std::nullopt);
    loaded_ = file;
    // A new player each time: a late answer about the recording before cannot reach this one.
    player_.reset();
    open_ = false;
    setPosition(0);
    duration_ = 0;
    setRange(std::nullopt);
    if (!file) {
        setState(State::none);
        emit stateChanged();
        return;
    }
    setState(State::loading);
    emit stateChanged();
    // On failure player_ stays null, which is what makes play(), seek() and playPassage() do
    // nothing in the failed state.
    auto player = Playback::makePlayer();
    if (!player) {
        log('W', QStringLiteral("[rec] ") + player.error());
        log('W', QStringLiteral("[rec] cannot open ") + QFileInfo(*file).fileName());
        setState(State::failed);
        return;
    }
    player_ = std::move(*player);
    // Set before open(), and after the state became loading, so that even an immediate answer
    // finds its handler and passes the state check in opened().
    player_->onOpened = [this](bool ok) { opened(ok); };
    player_->open(file->toStdString());
}

void RecordingPlayer::opened(bool ok) {
    // Only the first answer counts: once the state is ready or failed, a further one is dropped.
    if (state_ != State::loading || !player_) {
        return;
    }
    if (!ok) {
        log('W', QStringLiteral("[rec] cannot open ") +
                     QFileInfo(loaded_.value_or(QString())).fileName());
        player_.reset();
        open_ = false;
        setState(State::failed);
        return;
    }
    open_ = true;
    player_->setRate(rate_);
    // Filled before setState(), because duration, sliderEnd and durationText notify through
    // stateChanged and must hold the new length when "ready" is heard.
    duration_ = player_->duration();
    setState(State::ready);
    emit stateChanged();
}

void RecordingPlayer::play() {
    if (!player_ || !open_) {
        return;
    }
    const double now = playerTime();
    // Playback resumes from the playhead unless that is outside the passage or within kEndMargin
    // of the end. With a passage of 10 to 20 s, 15 goes on from 15, while 19.96 is past 19.95 and
    // starts again at 10. Without a passage the same test against the duration goes back to 0.
    if (range_) {
        if (now < range_->lo || now >= range_->hi - kEndMargin) {
            setPlayerTime(range_->lo);
        }
    } else if (now >= duration_ - kEndMargin) {
        setPlayerTime(0);
    }
    player_->setRate(rate_);
    if (!player_->play()) {
        log('W', QStringLiteral("[rec] the player did not start"));
        return;
    }
    log('I', QStringLiteral("[rec] playing from %1 s").arg(playerTime(), 0, 'f', 1));
    if (!playing_) {
        playing_ = true;
        emit playingChanged();
    }
    follow_.start();
    // Updates position and line at once instead of after the first timer interval.
    tick();
}

// May be called in any state: the player and timer are stopped regardless, but the log line and
// playingChanged come only if it was playing.
void RecordingPlayer::pause() {
    if (playing_) {
        log('I', QStringLiteral("[rec] paused at %1 s").arg(playerTime(), 0, 'f', 1));
    }
    if (player_) {
        player_->pause();
    }
    follow_.stop();
    if (playing_) {
        playing_ = false;
        emit playingChanged();
    }
}

void RecordingPlayer::toggle() {
    log('I', QStringLiteral("[rec] toggle, playing=") +
                 (playing_ ? QStringLiteral("true") : QStringLiteral("false")));
    if (playing_) {
        pause();
    } else {
        play();
    }
}

void RecordingPlayer::tick() {
    if (!player_ || !open_) {
        return;
    }
    setPosition(playerTime());
    // The end is noticed only on a tick, so playback may run slightly past hi. Pausing comes
    // first, so the log shows where it really stopped and the rewind to lo does not play on.
    if (range_ && range_->hi <= position_) {
        pause();
        setPlayerTime(range_->lo);
        setPosition(range_->lo);
    } else if (!player_->isPlaying()) {
        // The player stopped by itself, as at the end of the recording; pause() brings playing_
        // and the timer into line with it.
        pause();
    }
    // Read after the branches above, so a tick that has just paused clears the line.
    setCurrentLine(playing_ ? LineRanges::lineAt(lineRanges_, position_) : std::nullopt);
}

void RecordingPlayer::seek(double seconds) {
    if (!player_ || !open_) {
        return;
    }
    // Both ends belong to the passage: with 10 to 20 s, a seek to 20 keeps it and one to 20.5
    // returns to the whole recording. The test uses the time as asked for, before clamping.
    if (range_ && (seconds < range_->lo || seconds > range_->hi)) {
        setRange(std::nullopt);
    }
    setPlayerTime(std::clamp(seconds, 0.0, duration_));
    setPosition(std::clamp(seconds, 0.0, duration_));
    // Unlike tick(), this marks the line even while paused, so a seek shows where playback would
    // resume.
    setCurrentLine(LineRanges::lineAt(lineRanges_, position_));
}

void RecordingPlayer::playPassage(double from, double to) {
    if (!player_ || !open_) {
        return;
    }
    const double lo = std::clamp(from, 0.0, duration_);
    const double hi = std::clamp(to, 0.0, duration_);
    setRange(LineRanges::Range{lo, hi});
    // play() alone would go on from a playhead already inside the passage; moving it first makes
    // the passage start at its beginning.
    setPlayerTime(lo);
    play();
}

void RecordingPlayer::clearRange() {
    // Playback is not interrupted; without a range, tick() no longer stops at the passage's end.
    setRange(std::nullopt);
}

QString RecordingPlayer::timeText(double seconds) {
    // Fractions are dropped, not rounded: 3725.8 becomes 3725, which reads 1:02:05.
    const auto s = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    if (s < 3600) {
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString RecordingPlayer::rateText(double rate) {
    const QString number =
        rate == std::floor(rate) ? QString::number(rate, 'f', 0) : QString::number(rate, 'g', 15);
    return number + QStringLiteral("×");
}

} // namespace corvela
