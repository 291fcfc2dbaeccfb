#pragma once

#include <QList>
#include <QObject>

namespace corvela {

// The bars of the live input level, one entry per bar (0 silence, 1 full scale), in the order
// the producer gives them. The controller owns one and feeds it the core audio buffer's bars
// ten times a second; the meter views observe `levels`.
//
// A run of silent updates (every bar below 0.02) publishes zeros once and then nothing until
// sound returns, so a silent input does not keep redrawing the views. The controller clears
// `quiet` before it publishes the zeros of an ended or paused session, so that those are
// published even when the meter was already quiet.
//
// Main thread only.
class LevelMeter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)
    Q_PROPERTY(bool quiet READ quiet WRITE setQuiet)

public:
    static constexpr float kSilent = 0.02f;

    // Starts with `bars` zeros, not quiet.
    explicit LevelMeter(qsizetype bars = 60, QObject* parent = nullptr);

    const QList<float>& levels() const { return levels_; }
    bool quiet() const { return quiet_; }
    void setQuiet(bool quiet) { quiet_ = quiet; }

    // Publishes `levels` when any is 0.02 or more; otherwise publishes zeros of the same
    // length once and sets `quiet`, and publishes nothing while it stays quiet.
    void update(const QList<float>& levels);

signals:
    void levelsChanged();

private:
    QList<float> levels_;
    bool quiet_ = false;
};

} // namespace corvela
