#pragma once

#include "languages/Vocabulary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvela {

// What the vocabulary editor needs of the session controller: reading and storing the two
// vocabularies, the knowledge-base projects and files, the language model's suggestions and
// the rewriting of saved records. Called on the main thread. A project of none means the
// global list (the setting "hotwords").
class VocabularyHost {
public:
    struct Notice {
        QString project; // suggestions were added to this project's file
        int count = 0;
    };
    struct Size {
        int terms = 0;
        int suggested = 0;
        bool operator==(const Size&) const = default;
    };
    struct File {
        QString name;
        QString project;
        bool operator==(const File&) const = default;
    };

    virtual ~VocabularyHost() = default;

    // The text; empty when the file is missing or unreadable or the setting unset.
    [[nodiscard]] virtual QString vocabularyText(const std::optional<QString>& project) = 0;
    // Stores the text; a failed write is reported by the host, not to the caller.
    virtual void saveVocabulary(const QString& text, const std::optional<QString>& project) = 0;
    [[nodiscard]] virtual QString targetProject() = 0;
    [[nodiscard]] virtual QStringList kbProjects() = 0;
    [[nodiscard]] virtual QList<File> kbFiles() = 0;
    [[nodiscard]] virtual QList<Vocabulary::Entry> globalVocabulary() = 0;
    [[nodiscard]] virtual std::optional<Notice> vocabularyNotice() = 0;
    virtual void clearVocabularyNotice() = 0;
    [[nodiscard]] virtual bool aiAvailable() = 0;
    // The number of suggestions written into the project's file; none without a usable
    // language model.
    [[nodiscard]] virtual QCoro::Task<std::optional<int>> suggestVocabulary(QString project) = 0;
    // The number of saved files the vocabulary changed.
    [[nodiscard]] virtual int applyVocabularyToRecords(const QString& project) = 0;
    // Writes the project's "词表.md" from the template when it is missing.
    virtual void createVocabularyFile(const QString& project) = 0;
    // The project's counts when known; the host then counts in the background.
    [[nodiscard]] virtual std::optional<Size> vocabularySize(const QString& project) = 0;
};

} // namespace corvela
