#pragma once

#include "async/MainTask.h"
#include "languages/VocabularyHost.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace corvela {

class KnowledgeControl;
class RecordAccess;
class VocabularyControl;
struct Services;

// The vocabulary files of the projects ("词表.md" in each project's folder) outside the live
// session: the term counts the project lists show, the global vocabulary kept in the
// "hotwords" setting, and the two ways a vocabulary reaches records already saved: a pass in
// the background after a vocabulary was saved (the line texts of each record's JSON and its
// companion transcript), and a pass on request over one project (every document, companion
// transcript and JSON, then the knowledge base indexes them again). Unreadable files count
// as empty and failed writes are skipped: a correction never stops at one file. Both passes
// hold a record's lock (RecordLock) while they rewrite its JSON and companion transcript, so
// an edit of the record meanwhile is corrected too, never written over.
//
// Main thread only; counts and the background pass read and write files off the main thread,
// the project pass blocks it for its run.
class VocabularyFiles : public QObject {
    Q_OBJECT

public:
    // A project file's entries: confirmed ones and the suggestions waiting for the user.
    using Size = VocabularyHost::Size;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        VocabularyControl& vocabulary;
        RecordAccess& access;
    };

    VocabularyFiles(Services& services, Parts parts, QObject* parent = nullptr);

    // The project's vocabulary file, with `create` first added from the template to the
    // knowledge base when missing (indexed, and embedded by the next pass; a failure there is
    // left to the later write); none for a project that is not one folder name. The one
    // place that locates, reads and writes a project's vocabulary file.
    [[nodiscard]] std::optional<QString> vocabularyFile(const QString& project, bool create);

    // A project's file as text, or with none the global vocabulary; empty when missing,
    // unreadable or not a project name.
    [[nodiscard]] QString vocabularyText(const std::optional<QString>& project) const;
    // Saves a project's file (its errors in kbStatus; the target project's is taken in
    // again through vocabularySaved) or the global vocabulary, then corrects the saved
    // records' transcripts with it in the background.
    void saveVocabulary(const QString& text, const std::optional<QString>& project);
    // The background pass the last save started.
    const MainTask& applyTask() const { return applyTask_; }

    const QHash<QString, Size>& vocabularySizes() const { return vocabularySizes_; }
    // The counted size, or none with a count started (one per project at a time).
    std::optional<Size> vocabularySize(const QString& project);
    // Counts the project's file again in the background.
    void countVocabulary(const QString& project);
    // Counts again every project that has a size already, except those being counted; a
    // project never asked for is left for its first ask.
    void refreshVocabularySizes();
    bool counting(const QString& project) const {
        return vocabularySizesLoading_.contains(project);
    }

    // Stores the full text under "hotwords" and publishes its entries when they changed (a
    // comment or a blank line changes nothing further).
    void setGlobalVocabulary(const QString& text);

    // The background pass over the records of `project`, or of every project with none,
    // each with the global vocabulary and its own project's; the number of lines changed.
    // kbStatus tells when a record changed.
    QCoro::Task<int> applyVocabularyToTranscripts(std::optional<QString> project);
    // The pass on request over every file of `project` but its vocabulary; the number of
    // files changed (a record whose three files change counts 3).
    int applyVocabularyToRecords(const QString& project);

    // Called on the background pass's worker with a record's JSON path once the record was
    // found to need corrections, before the pass reads it again and writes it with its lock
    // held: where an edit of the same record can come in meanwhile, and where a test puts
    // one. Taken by the passes started after.
    void setBeforeCorrectedWrite(std::function<void(const QString& json)> hook) {
        beforeCorrectedWrite_ = std::move(hook);
    }

signals:
    void vocabularySizesChanged();
    // A project's vocabulary was saved; `target`: the target project's, which the live
    // session takes in again.
    void vocabularySaved(const QString& project, bool target);
    // Documents were indexed again: their new chunks want vectors.
    void embeddingWanted();

private:
    static QCoro::Task<> applyInBackground(QPointer<VocabularyFiles> self,
                                           std::optional<QString> project);

    Services& services_;
    Parts parts_;
    QHash<QString, Size> vocabularySizes_;
    QSet<QString> vocabularySizesLoading_;
    MainTask applyTask_;
    std::function<void(const QString&)> beforeCorrectedWrite_;
};

} // namespace corvela
