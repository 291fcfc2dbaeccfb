#pragma once

#include "platform/playback/AudioPlayer.h"
#include "reader/LineRanges.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvela {

// A record's kept recording, played beside its transcript: opened in the background (the
// last recording asked for wins), played and paused, a passage played alone and stopped at its
// end, the speed kept across recordings, and the playhead followed ten times a second to the
// transcript line under it. Log lines go to `log` (level "I" or "W", the message). The audio
// player comes from the playback plugin, opened with the first recording loaded. Main thread
// only.
class RecordingPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the record reader")
    // "none", "loading", "ready" or "failed".
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY stateChanged)
    // The slider's upper bound: the duration, at least 0.1 s.
    Q_PROPERTY(double sliderEnd READ sliderEnd NOTIFY stateChanged)
    // A passage is being played alone.
    Q_PROPERTY(bool hasRange READ hasRange NOTIFY rangeChanged)
    Q_PROPERTY(int currentLine READ currentLine NOTIFY currentLineChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY stateChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY rateChanged)

public:
    enum class State { none, loading, ready, failed };
    using Log = std::function<void(char level, const QString& message)>;

    static constexpr double kEndMargin = 0.05;
    static constexpr int kFollowMs = 100;

    explicit RecordingPlayer(QObject* parent = nullptr);
    ~RecordingPlayer() override;

    void setLog(Log log) { log_ = std::move(log); }

    State state() const { return state_; }
    QString stateName() const;
    bool isPlaying() const { return playing_; }
    double position() const { return position_; }
    double duration() const { return duration_; }
    double sliderEnd() const { return duration_ <= 0.1 ? 0.1 : duration_; }
    bool hasRange() const { return range_.has_value(); }
    const std::optional<LineRanges::Range>& range() const { return range_; }
    int currentLine() const { return currentLine_.value_or(-1); }
    double rate() const { return rate_; }
    void setRate(double rate);
    QString positionText() const { return timeText(position_); }
    QString durationText() const { return timeText(duration_); }
    QString rateText() const { return rateText(rate_); }

    void setLineRanges(LineRanges::Ranges ranges) { lineRanges_ = std::move(ranges); }
    // Another recording, or none; the same one again changes nothing.
    void load(const std::optional<QString>& file);
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void playPassage(double from, double to);
    // The passage chip: back to the whole recording.
    Q_INVOKABLE void clearRange();
    // The reader went away: the line under the playhead is forgotten.
    void clearCurrentLine() { setCurrentLine(std::nullopt); }

    // "0:07", "59:59", "1:00:00"; a negative time reads 0:00.
    static QString timeText(double seconds);
    // "0.75×", "1×", "2×".
    static QString rateText(double rate);
    // The speeds offered.
    Q_INVOKABLE static QList<double> rates() { return {0.75, 1, 1.25, 1.5, 2}; }
    Q_INVOKABLE static QString rateTextOf(double rate) { return rateText(rate); }

    // One follow step: the playhead read, a passage stopped at its end, the line under it.
    void tick();

signals:
    void stateChanged();
    void playingChanged();
    void positionChanged();
    void rangeChanged();
    void currentLineChanged();
    void rateChanged();

private:
    void setState(State state);
    void setPosition(double seconds);
    void setRange(std::optional<LineRanges::Range> range);
    void setCurrentLine(std::optional<int> line);
    double playerTime() const;
    void setPlayerTime(double seconds);
    void opened(bool ok);
    void log(char level, const QString& message) const;

    Log log_;
    State state_ = State::none;
    bool playing_ = false;
    double position_ = 0;
    double duration_ = 0;
    std::optional<LineRanges::Range> range_;
    std::optional<int> currentLine_;
    double rate_ = 1.0;
    LineRanges::Ranges lineRanges_;
    std::unique_ptr<AudioPlayer> player_;
    bool open_ = false; // the player holds the recording, its duration known
    std::optional<QString> loaded_;
    QTimer follow_;
};

} // namespace corvela
