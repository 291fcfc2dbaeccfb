#include "import/MediaDecoder.h"
#include "records/TranscriptRecord.h"
#include "session/Engine.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvela {
namespace {

using test::TempHome;

// The child's answer that begins with `prefix`, waiting up to 30 s; empty when none came.
std::string answer(QProcess& child, const std::string& prefix) {
    for (;;) {
        while (child.canReadLine()) {
            const std::string line = child.readLine().trimmed().toStdString();
            if (line.starts_with(prefix)) {
                return line;
            }
        }
        if (!child.waitForReadyRead(30'000)) {
            return {};
        }
    }
}

std::string ask(QProcess& child, const std::string& command, const std::string& prefix) {
    child.write((command + "\n").c_str());
    return answer(child, prefix);
}

struct Saved {
    std::vector<QString> lines;
    double audioSeconds = 0;
};

// Every record of the project: its lines and the length of its recording.
std::vector<Saved> records(const QString& project) {
    std::vector<Saved> found;
    for (const QString& name : QDir(project).entryList({"*.md"}, QDir::Files)) {
        if (name == "词表.md") {
            continue;
        }
        const QString stem = name.chopped(3);
        Saved saved;
        QFile json(project + "/transcripts/" + stem + " 转写.json");
        if (json.open(QIODevice::ReadOnly)) {
            if (const auto record = TranscriptRecord::fromJson(json.readAll())) {
                for (const auto& line : record->lines) {
                    saved.lines.push_back(line.text);
                }
            }
        }
        if (const auto info = MediaDecoder::probe(project + "/transcripts/" + stem + " 录音.m4a")) {
            saved.audioSeconds = info->duration;
        }
        found.push_back(std::move(saved));
    }
    return found;
}

// A real session in a child process, killed at a moment of its life; a fresh controller in
// the same home then brings the meeting back as a record with every line of its last
// snapshot and its recording up to the kill, less at most a second.
TEST(SessionCrash, AKilledSessionComesBackAsARecordWithItsLinesAndItsAudio) {
    struct Moment {
        const char* name;
        std::vector<std::pair<std::string, std::string>> script; // command, answer
        std::vector<QString> lines;                              // what the record must hold
        double audio;
    };
    const std::vector<Moment> moments{
        {"mid-line",
         {{"audio 3", "audio"},
          {"line Alpha one", "line"},
          {"line Beta two", "line"},
          {"snap", "snap 2"},
          {"audio 2", "audio"},
          {"line Gamma three", "line"}},
         {"Alpha one", "Beta two"},
         5},
        {"mid-snapshot write",
         {{"audio 2", "audio"}, {"line Alpha one", "line"}, {"snap", "snap 1"}},
         {"Alpha one", "Snapshot line 1", "Snapshot line 2", "Snapshot line 3"},
         2},
        {"mid-encode",
         {{"audio 30", "audio"},
          {"line Alpha one", "line"},
          {"line Beta two", "line"},
          {"snap", "snap 2"}},
         {"Alpha one", "Beta two"},
         30},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        TempHome home;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(PELNOR_SESSION_CHILD, {home.path()});
        ASSERT_TRUE(child.waitForStarted(30'000));
        ASSERT_EQ(answer(child, "ready"), "ready");
        for (const auto& [command, reply] : moment.script) {
            ASSERT_NE(ask(child, command, reply), "") << command;
        }
        if (moment.name == std::string("mid-snapshot write")) {
            // Killed while it writes one snapshot after another: the last one whole stands.
            ASSERT_NE(ask(child, "snaps", "snapped 3"), "");
        } else if (moment.name == std::string("mid-encode")) {
            ASSERT_EQ(ask(child, "end", "ending"), "ending");
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30'000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        Engine engine(home.services());
        engine.records().recoverInterruptedSession();
        if (const auto& audio = engine.records().interruptedRecording()) {
            ASSERT_TRUE(audio->wait_for(std::chrono::seconds(60)));
        }
        const QString project = engine.knowledge().kbRoot() + "/Weekly";
        const auto saved = records(project);
        ASSERT_FALSE(saved.empty()) << "no record in " << project.toStdString();
        const bool whole = std::ranges::any_of(saved, [&](const Saved& record) {
            const bool linesKept = std::ranges::all_of(moment.lines, [&](const QString& line) {
                return std::ranges::find(record.lines, line) != record.lines.end();
            });
            return linesKept && record.audioSeconds >= moment.audio - 1;
        });
        EXPECT_TRUE(whole);
        for (const Saved& record : saved) {
            std::string lines;
            for (const QString& line : record.lines) {
                lines += line.toStdString() + " | ";
            }
            if (!whole) {
                ADD_FAILURE() << lines << record.audioSeconds << " s";
            }
        }
        // Nothing half-written stands in place of a file.
        for (const QString& folder :
             {project, project + "/transcripts", home.path("data/Pelnor")}) {
            EXPECT_TRUE(QDir(folder)
                            .entryList({"*.tmp", "*.part", ".*"}, QDir::Files | QDir::Hidden)
                            .isEmpty())
                << folder.toStdString();
        }
    }
}

} // namespace
} // namespace corvela
