// Meeting packages of a 3-hour meeting: writing the package (manifest, record, companion
// transcript, record JSON and an 86 MB recording, as 64 kbit/s AAC would make) and reading it
// back into a folder, with the bytes per second and the peak resident memory over what the
// process held before. Goal: both stream, so the peak stays a few megabytes whatever the
// recording's length.
//
// Measured on the 15-core development machine under a load of about 35 (RelWithDebInfo,
// files in the page cache): writing 1.6 GiB/s, reading 1.2 GiB/s (87 MB in some 80 ms each);
// peak resident memory 0.5 MiB above what the process held before, for both.
//
// The files are made once in a temporary folder.
#include "records/MeetingPackage.h"
#include "records/TranscriptRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

using namespace corvela;

constexpr int kSeconds = 3 * 3600;
constexpr qint64 kRecordingBytes = qint64(kSeconds) * 64'000 / 8;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A figure of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(std::string(key).size() + 1)) / 1024.0;
        }
    }
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString recording() {
    const QString path = folder().filePath(QStringLiteral("recording.m4a"));
    if (QFileInfo(path).size() == kRecordingBytes) {
        return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(3);
    for (qint64 written = 0; written < kRecordingBytes; written += chunk.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), kRecordingBytes - written));
    }
    return path;
}

// The texts of a meeting with a line every five seconds.
std::vector<std::pair<QString, QByteArray>> texts(const QString& base) {
    TranscriptRecord record;
    record.title = QStringLiteral("季度规划 Quarterly planning");
    record.start = QDateTime::fromSecsSinceEpoch(1'772'587'800, QTimeZone::UTC);
    record.end = record.start.addSecs(kSeconds);
    QString transcript;
    for (int t = 5; t <= kSeconds; t += 5) {
        const QString speaker = t % 3 == 0 ? QStringLiteral("王芳") : QStringLiteral("Daniel");
        const QString text = QStringLiteral("第 %1 句：我们把预算和时间表再过一遍 and agree on "
                                            "the next steps for the launch")
                                 .arg(t / 5);
        record.lines.push_back({.t = double(t), .speaker = speaker, .text = text});
        transcript +=
            QStringLiteral("[%1] %2: %3\n").arg(TranscriptRecord::timeText(t), speaker, text);
    }
    return {{base + QStringLiteral(".md"), QByteArray("# 季度规划\n\n## 笔记 / Notes\n\n- 预算\n")},
            {base + QStringLiteral(" 转写.md"), transcript.toUtf8()},
            {base + QStringLiteral(" 转写.json"), record.toJson()}};
}

const QString kBase = QStringLiteral("2026-03-04 0930 季度规划");

void BM_PackThreeHours(benchmark::State& state) {
    const QString audio = recording();
    if (audio.isEmpty()) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    const auto parts = texts(kBase);
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    qint64 bytes = 0;
    for (auto _ : state) {
        auto package =
            MeetingPackage::pack(kBase, parts, audio, folder().filePath(QStringLiteral("share")),
                                 QDateTime::currentDateTime());
        if (!package) {
            state.SkipWithError(package.error().message().toStdString().c_str());
            return;
        }
        bytes += QFileInfo(*package).size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["package_MB"] = double(bytes) / double(state.iterations()) / 1e6;
    state.counters["peak_over_MiB"] = statusMegabytes("VmHWM:") - before;
}
BENCHMARK(BM_PackThreeHours)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnpackThreeHours(benchmark::State& state) {
    const QString audio = recording();
    if (audio.isEmpty()) {
        state.SkipWithError("the recording could not be made");
        return;
    }
    const auto package =
        MeetingPackage::pack(kBase, texts(kBase), audio, folder().filePath(QStringLiteral("share")),
                             QDateTime::currentDateTime());
    if (!package) {
        state.SkipWithError(package.error().message().toStdString().c_str());
        return;
    }
    const QString into = folder().filePath(QStringLiteral("in"));
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        QDir(into).removeRecursively();
        QDir().mkpath(into);
        auto unpacked = MeetingPackage::unpack(*package, MeetingPackage::companionSuffixes(), into);
        if (!unpacked) {
            state.SkipWithError(unpacked.error().message().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(unpacked->text.size());
    }
    state.SetBytesProcessed(QFileInfo(*package).size() * state.iterations());
    state.counters["peak_over_MiB"] = statusMegabytes("VmHWM:") - before;
}
BENCHMARK(BM_UnpackThreeHours)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
