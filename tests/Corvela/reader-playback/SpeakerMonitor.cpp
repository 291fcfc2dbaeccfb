/*
 * Runs parec in the background and measures the raw file it writes. start() has to come first; a
 * test then notes captured() as a byte offset, plays something, waits with drain() and passes the
 * offset to loudest() or firstLoud(). Both read the file through scan(), and byte counts stand for
 * time, 16000 to the second.
 */
#include "SpeakerMonitor.h"

#include "WaitUntil.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvela::test {
namespace {

// Differs from scan's -1, so that loudest() can tell an unreadable file from one where no block
// matched.
constexpr qint64 kUnreadable = -2;

// The RMS of each `window` samples of the file from byte `from` on, until `stop` holds for
// one: the byte where that block begins; -1 when none did.
template <class Stop>
qint64 scan(const std::string& path, qint64 from, qsizetype window, Stop stop) {
    QFile file(QString::fromStdString(path));
    // A sample is two bytes, so an odd offset is rounded down: 801 starts at 800.
    const qint64 start = from & ~qint64{1};
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start)) {
        return kUnreadable;
    }
    const QByteArray bytes = file.readAll();
    const qsizetype samples = bytes.size() / 2;
    for (qsizetype first = 0; first + window <= samples; first += window) {
        double sum = 0;
        for (qsizetype i = first; i < first + window; ++i) {
            std::int16_t sample = 0;
            std::memcpy(&sample, bytes.constData() + 2 * i, 2);
            sum += static_cast<double>(sample) * sample;
        }
        if (stop(std::sqrt(sum / static_cast<double>(window)))) {
            return start + 2 * first;
        }
    }
    return -1;
}

} // namespace

SpeakerMonitor::SpeakerMonitor(const PulseDaemon& pulse)
    : pulse_(pulse), capture_(pulse.folder() + "/speaker.raw") {}

SpeakerMonitor::~SpeakerMonitor() {
    if (started_) {
        pulse_.run("kill $(cat '" + pulse_.folder() + "/parec.pid') 2>/dev/null");
    }
}

bool SpeakerMonitor::start() {
    // The status is the echo's, as parec runs in the background; only the 4000 bytes awaited below
    // show that it records. started_ stays true when they do not come, so the destructor still
    // kills parec.
    started_ =
        pulse_.run("parec -d speaker.monitor --rate=8000 --channels=1 --format=s16le "
                   "--latency-msec=20 > '" +
                   capture_ + "' 2>/dev/null & echo $! > '" + pulse_.folder() + "/parec.pid'") == 0;
    return started_ &&
           pelnor::test::waitUntil([this] { return captured() >= kBytesPerSecond / 4; });
}

qint64 SpeakerMonitor::captured() const {
    return QFile(QString::fromStdString(capture_)).size();
}

bool SpeakerMonitor::drain(double seconds) const {
    const qint64 until = captured() + static_cast<qint64>(seconds * kBytesPerSecond);
    return pelnor::test::waitUntil([&] { return captured() >= until; });
}

std::optional<double> SpeakerMonitor::loudest(qint64 from) const {
    double best = 0;
    // Never stopping makes scan visit each full window of 400 samples; a shorter rest is skipped,
    // and with no full window the level is 0.
    const qint64 read = scan(capture_, from, kRate / 20, [&](double rms) {
        best = std::max(best, rms);
        return false;
    });
    if (read == kUnreadable) {
        return std::nullopt;
    }
    return best;
}

qint64 SpeakerMonitor::firstLoud(qint64 from, double level) const {
    const qint64 at = scan(capture_, from, kRate / 100, [&](double rms) { return rms > level; });
    return at == kUnreadable ? -1 : at;
}

} // namespace corvela::test
