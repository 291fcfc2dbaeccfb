#pragma once

#include "runtime/CoreError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace pelnor {
class LlmClient;
} // namespace pelnor

namespace corvela {

class KnowledgeControl;
struct Services;

// The project digest: a short Markdown document, written by the language model from the
// notes of the project's meeting records (newest first, at most 14,000 characters), that says
// where the project stands. It is stored as the project's "项目摘要.md" in the knowledge base,
// where it is indexed and searched like any document; a new digest replaces the old one.
// Main thread only; the request suspends while the model answers.
class ProjectDigest : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "项目摘要.md";
    static constexpr qsizetype kCorpusChars = 14000;
    static constexpr double kTimeoutSecs = 120.0;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        // The language-model client in use, and why AI cannot be used (empty when it can).
        std::function<std::shared_ptr<pelnor::LlmClient>()> llm;
        std::function<QString()> aiUnavailableReason;
    };

    ProjectDigest(Services& services, Parts parts, QObject* parent = nullptr);

    // Writes the digest of `project` and gives the stored document's name. Fails, writing
    // nothing, without a usable model, without dated records, or without notes in them; a
    // failure of the model or of the store is passed on, the earlier digest left as it was.
    static QCoro::Task<std::expected<QString, pelnor::CoreError>>
    writeProjectDigest(QPointer<ProjectDigest> self, QString project);

    // The model's instruction, the answer asked for in `language`.
    [[nodiscard]] static QString instruction(const QString& language);

private:
    // "the language of the notes", or the default language's model name when notes follow
    // the default language.
    QString notesLanguage() const;

    Services& services_;
    Parts parts_;
};

} // namespace corvela
