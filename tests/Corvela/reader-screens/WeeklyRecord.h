/*
 * Opens a copied sample record in a RecordReaderModel, so that a test can work the reader and
 * compare the result with the files on disk. The model is built before those files exist, so SetUp
 * must create the project, copy the sample into it and refresh the knowledge base before it loads
 * the document. saved() and savedText() read by path and not through the model.
 */
#pragma once

#include "reader/screens/RecordReaderModel.h"

#include "TempHome.h"
#include "records/SavedRecord.h"
#include "session/Engine.h" // and the parts it owns

#include <gtest/gtest.h>

#include <filesystem>

namespace corvela::test {

// The sample record "Weekly plan" in the knowledge base of a fresh home, open in a reader on
// the whole controller.
class WeeklyRecord : public ::testing::Test {
protected:
    static inline const QString kName = QStringLiteral("2025-03-07 0905 Weekly plan.md");
    static inline const QString kJson =
        QStringLiteral("transcripts/2025-03-07 0905 Weekly plan 转写.json");
    static inline const QString kTranscript =
        QStringLiteral("transcripts/2025-03-07 0905 Weekly plan 转写.md");

    void SetUp() override {
        ASSERT_FALSE(engine.knowledge().createProject("Weekly"));
        folder = engine.knowledge().kbRoot() + "/Weekly/";
        std::filesystem::copy(PELNOR_LIBRARY_KB "/Weekly", folder.toStdString(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        engine.knowledge().refreshKnowledgeBase();
        model.loadDocument();
        ASSERT_TRUE(model.loaded());
    }

    TranscriptRecord saved() const {
        return SavedRecord::readJson(folder + kJson).value_or(TranscriptRecord{});
    }
    QString savedText(const QString& file) const { return SavedRecord::readText(folder + file); }

    // Declaration order matters: the engine is built from home and the model from the engine, and
    // destruction runs the other way round.
    TempHome home;
    Engine engine{home.services()};
    QString folder;
    RecordReaderModel model{engine, {.name = kName.toStdString(), .project = "Weekly"}};
};

} // namespace corvela::test
