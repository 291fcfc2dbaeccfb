/*
 * Builds one Markdown summary per project by sending the notes of its dated records to the
 * language model and storing the answer as a document. The request runs as a coroutine in stages:
 * check the model and the project name, read and sort the records, pack their notes up to a size
 * limit, wait for the answer, then store it. Each stage can end the request with an error, and the
 * store is written only after the model has answered. The object may be destroyed during the wait,
 * so it is reached through a QPointer that is tested again afterwards.
 */
#include "session/knowledge/ProjectDigest.h"

#include "async/CoreAwait.h"
#include "languages/Graphemes.h"
#include "languages/L10n.h"
#include "llm/LlmClient.h"
#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "session/Services.h"
#include "session/SortOrders.h"
#include "session/knowledge/KnowledgeControl.h"
#include "settings/DefaultLanguage.h"
#include "settings/Settings.h"

#include <QFile>
#include <QRegularExpression>

#include <chrono>

namespace corvela {

namespace {

// The cast is needed because QDateTime works in milliseconds, and a finer clock value does not
// convert to that implicitly.
QDateTime wallNow(const pelnor::Clock& clock) {
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(clock.wall()));
}

// Wraps the refusals decided here; errors from the model and from the store are passed on
// unchanged instead.
std::unexpected<pelnor::CoreError> unavailable(const QString& message) {
    return std::unexpected(pelnor::CoreError::unavailable(message.toStdString()));
}

} // namespace

ProjectDigest::ProjectDigest(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(std::move(parts)) {}

// The language is pasted into the sentence after "Output markdown in", so a phrase such as "the
// language of the notes" fits as well as a name. The promise of newest first, with date and title
// as heading, has to match how writeProjectDigest builds its text.
QString ProjectDigest::instruction(const QString& language) {
    return QStringLiteral(
               "You write a project digest from the notes of several meetings (newest first, "
               "each headed by its date and title).\nOutput markdown in ") +
           language +
           QStringLiteral(
               " with these sections (use the language's equivalent titles):\n## 概况 / Overview "
               "— 3 to 5 sentences on where the project stands\n## 决定 / Decisions — bullets, "
               "each ending with the date it was made\n## 待办 / Open action items — bullets "
               "with owner and deadline when known; drop items the notes say are done\n## 未决问题 "
               "/ Open questions — bullets\n## 下一步 / Next — 3 bullets at most\nBe concrete, "
               "no preamble, no invented facts.");
}

QString ProjectDigest::notesLanguage() const {
    const Settings& settings = *services_.settings;
    // An unset switch counts as on. If the chosen language has no model name, control falls
    // through to the general phrase below, so the instruction never lacks a language.
    if (settings.boolean(QStringLiteral("notesInDefaultLanguage"), true)) {
        const QString name =
            DefaultLanguage::choice(settings.string(QStringLiteral("defaultLanguage"), "en"))
                .modelName;
        if (!name.isEmpty()) {
            return name;
        }
    }
    return QStringLiteral("the language of the notes");
}

// Static, with its arguments taken by value, because the coroutine can outlive both the caller's
// variables and the object. Copies live in the coroutine frame, where references could dangle
// after the suspension.
QCoro::Task<std::expected<QString, pelnor::CoreError>>
ProjectDigest::writeProjectDigest(QPointer<ProjectDigest> self, QString project) {
    if (!self) {
        co_return unavailable(QStringLiteral("AI not ready"));
    }
    // The shared pointer stays in the coroutine frame, so the client lives until the answer
    // arrives even if the controller switches to another one meanwhile.
    const auto llm = self->parts_.llm ? self->parts_.llm() : nullptr;
    if (!llm || !llm->available()) {
        QString reason =
            self->parts_.aiUnavailableReason ? self->parts_.aiUnavailableReason() : QString();
        co_return unavailable(reason.isEmpty() ? QStringLiteral("AI not ready") : reason);
    }
    // The project name reaches the file system: one folder name only.
    if (const auto checked = RecordFiles::checkedName(project); !checked) {
        co_return unavailable(checked.error());
    }

    KnowledgeControl& knowledge = self->parts_.knowledge;
    // Only names that start with a date and a four-digit group count as records: "2025-03-04 0930
    // Kickoff.md" matches, "Kickoff.md" does not. Being static, the expression is compiled once.
    static const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    const QDateTime now = wallNow(*self->services_.clock);
    std::vector<TranscriptRecord::Document> records;
    for (const auto& file : knowledge.kbFiles()) {
        const QString name = QString::fromStdString(file.name);
        if (QString::fromStdString(file.project) != project || name == QLatin1String(kFileName) ||
            !dated.match(name).hasMatch()) {
            continue;
        }
        // A file that cannot be read counts as a record without notes.
        QString text;
        QFile document(knowledge.kbRoot() + u'/' + project + u'/' + name);
        if (document.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(document.readAll());
        }
        QString fallbackTitle = name;
        // Drops the three characters of ".md"; a name with another ending loses nothing.
        fallbackTitle.chop(name.endsWith(QLatin1String(".md")) ? 3 : 0);
        records.push_back(TranscriptRecord::parseRecordMarkdown(text, fallbackTitle, now));
    }
    if (records.empty()) {
        co_return unavailable(
            QStringLiteral("这个项目还没有会议记录 / No meeting records in this project yet"));
    }
    // The order matters twice: the instruction tells the model that the newest comes first, and
    // the size limit below cuts from the end.
    SortOrders::newestFirst(records);

    QString corpus;
    qsizetype corpusChars = 0;
    for (const auto& record : records) {
        const QString notes = record.notes.trimmed();
        // Records without notes are passed over and use up none of the limit.
        if (notes.isEmpty()) {
            continue;
        }
        const QString block = QStringLiteral("### ") +
                              record.start.toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                              record.title + u'\n' + notes + QStringLiteral("\n\n");
        // The oldest records are the ones left out.
        const qsizetype blockChars = Graphemes::count(block);
        // A block goes in whole or not at all. With blocks of 6000, 5000 and 4000, the first two
        // make 11000 and the third would make 15000, over 14000, so it is left out. The loop ends
        // there, so a shorter, older record cannot slip in behind a gap.
        if (corpusChars + blockChars > kCorpusChars) {
            break;
        }
        corpus += block;
        corpusChars += blockChars;
    }
    if (corpus.isEmpty()) {
        co_return unavailable(
            QStringLiteral("记录里还没有笔记内容 / The records have no notes yet"));
    }

    const auto answer = co_await awaitCore(llm->chat(
        instruction(self->notesLanguage()).toStdString(), corpus.toStdString(), kTimeoutSecs));
    // The object may have gone while the model was answering, so this test must come before any
    // further use of self.
    if (!self) {
        co_return unavailable(QStringLiteral("AI not ready"));
    }
    if (!answer) {
        co_return std::unexpected(answer.error());
    }
    const QString count = QString::number(records.size());
    // The clock is read again here, so the date shown is when the digest was finished, not when it
    // was requested.
    const QString document =
        QStringLiteral("# ") + project + QStringLiteral(" · ") +
        L10n::text(QStringLiteral("项目摘要 / Project digest")) + QStringLiteral("\n\n") +
        QStringLiteral("- ") + L10n::text(QStringLiteral("更新 / Updated")) + QStringLiteral(": ") +
        wallNow(*self->services_.clock).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
        QStringLiteral("\n") + QStringLiteral("- ") + L10n::text(QStringLiteral("覆盖 / Covers")) +
        QStringLiteral(": ") +
        L10n::pair(QStringLiteral("%@ 次会议"), QStringLiteral("%@ sessions"), {count}) +
        QStringLiteral("\n") + QStringLiteral("- 来源 / Source: Corvela\n\n") +
        QString::fromStdString(*answer).trimmed() + QStringLiteral("\n");
    const auto stored =
        knowledge.kb()->add_document(project.toStdString(), kFileName, document.toStdString());
    if (!stored) {
        co_return std::unexpected(stored.error());
    }
    // The name comes from the store's reply, and this is what the log and the caller get, not the
    // constant that was passed in.
    const QString name = QString::fromStdString(*stored);
    knowledge.refreshKnowledgeBase();
    knowledge.scheduleEmbedding();
    self->services_.logInfo(QStringLiteral("[kb] project digest for ") + project +
                            QStringLiteral(": ") + count + QStringLiteral(" records → ") + name);
    co_return name;
}

} // namespace corvela
