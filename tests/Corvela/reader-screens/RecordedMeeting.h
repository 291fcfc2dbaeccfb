#pragma once

#include "recognition/ModelStore.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"
#include "session/Engine.h" // and the parts it owns

#include "MediaFiles.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace corvela::test {

// A meeting saved with its kept recording in the project "Team" of a fresh home, on the whole
// controller: the test gives the recording (an m4a) and the lines.
class RecordedMeeting : public ::testing::Test {
protected:
    static inline const QString kName = QStringLiteral("2025-03-04 0930 Weekly.md");
    static inline const QString kStem = QStringLiteral("2025-03-04 0930 Weekly");

    void SetUp() override {
        ModelStore::resetVoiceModelCache();
        engine = std::make_unique<Engine>(home.services());
        ASSERT_FALSE(engine->knowledge().createProject("Team"));
    }
    void TearDown() override { ModelStore::resetVoiceModelCache(); }

    QString folder() const { return engine->knowledge().kbRoot() + "/Team/"; }
    QString transcripts() const { return folder() + "transcripts/"; }
    QString json() const { return transcripts() + kStem + " 转写.json"; }

    // The record of `lines` over the recording `m4a` (none: the record kept none), whose
    // times are where the lines lie in it.
    void saveRecord(std::vector<TranscriptRecord::Line> lines, const QString& m4a) const {
        QDir().mkpath(transcripts());
        TranscriptRecord record;
        record.title = "Weekly";
        record.project = "Team";
        record.start = QDateTime::fromString("2025-03-04T09:30:00Z", Qt::ISODate);
        record.end = record.start.addSecs(60);
        record.lines = std::move(lines);
        record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{0, 0}};
        record.spokenTimes = true;
        write(folder() + kName, "# Weekly\n\n## 笔记 / Notes\n\n- Ann\n");
        write(transcripts() + kStem + " 转写.md", TranscriptFile::markdown(record).toUtf8());
        write(json(), record.toJson());
        QFile::remove(transcripts() + kStem + " 录音.m4a");
        if (!m4a.isEmpty()) {
            ASSERT_TRUE(QFile::copy(m4a, transcripts() + kStem + " 录音.m4a"));
        }
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }
    TranscriptRecord saved() const {
        return SavedRecord::readJson(json()).value_or(TranscriptRecord{});
    }

    TempHome home;
    std::unique_ptr<Engine> engine;

private:
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

} // namespace corvela::test
