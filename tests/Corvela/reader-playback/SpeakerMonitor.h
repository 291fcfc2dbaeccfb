#pragma once

#include "PulseDaemon.h"

#include <QtGlobal>

#include <optional>
#include <string>

namespace corvela::test {

// What reaches the test daemon's speaker, read back from its monitor by parec into a file of
// the daemon's folder: 8 kHz mono 16-bit, from start() until the object goes.
class SpeakerMonitor {
public:
    static constexpr int kRate = 8000;
    static constexpr qint64 kBytesPerSecond = kRate * 2;

    explicit SpeakerMonitor(const PulseDaemon& pulse);
    ~SpeakerMonitor();
    SpeakerMonitor(const SpeakerMonitor&) = delete;
    SpeakerMonitor& operator=(const SpeakerMonitor&) = delete;

    // Starts parec and waits until a quarter second has come in; false when it did not.
    [[nodiscard]] bool start();

    // The bytes read from the monitor so far.
    [[nodiscard]] qint64 captured() const;
    // Waits until another `seconds` have come in, so that what was played by now has reached
    // the file; false when the monitor stopped delivering.
    [[nodiscard]] bool drain(double seconds) const;
    // The loudest 50 ms from byte `from` on, as an RMS of 16-bit samples; none when the
    // capture cannot be read.
    [[nodiscard]] std::optional<double> loudest(qint64 from) const;
    // The byte where the first 10 ms block louder than `level` begins, at or after `from`;
    // -1 when none has come in yet.
    [[nodiscard]] qint64 firstLoud(qint64 from, double level) const;

private:
    const PulseDaemon& pulse_;
    std::string capture_;
    bool started_ = false;
};

} // namespace corvela::test
