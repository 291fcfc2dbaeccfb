/*
 * Turns the recognized lines into notes. The lines are flattened into one time-stamped transcript,
 * the notes engine summarizes it, and the text it streams meanwhile reaches the pipeline's status
 * and text through a sink. The coroutine's return value is the finished text; it is empty when the
 * engine failed or the pipeline was destroyed during the wait, and a failure's reason goes to the
 * status and the log.
 */
#include "import/ImportPipeline.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "llm/LlmClient.h"
#include "notes/LlmChatModel.h"
#include "notes/NotesEngine.h"
#include "runtime/TextSink.h"
#include "settings/DefaultLanguage.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvela {

// Streams the notes engine's text to the pipeline. The core calls it on its own threads, one
// call after another; each call hands a copy of the status and of the whole text so far to
// the main thread.
class ImportPipeline::Sink final : public pelnor::TextSink {
public:
    using Report = std::function<void(const QString& status, const QString& text)>;

    explicit Sink(Report report) : report_(std::move(report)) {}

    void on_status(const std::string& text) override {
        status_ = QString::fromStdString(text);
        post();
    }
    void on_text(const std::string& delta) override {
        // Text arrives as increments and is accumulated, while a status replaces the one before
        // it.
        text_ += QString::fromStdString(delta);
        post();
    }

private:
    void post() {
        // Queued, so the core's thread does not wait for the main thread. The lambda captures
        // copies and not the sink itself, so it can still run after the sink is gone or has taken
        // in more text.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [report = report_, status = status_, text = text_] { report(status, text); },
            Qt::QueuedConnection);
    }

    Report report_;
    QString text_;
    QString status_;
};

// A network error gets one of two fixed wordings, picked by whether its message contains "timeout"
// in lower case; other kinds show the core's own text.
Wording ImportPipeline::errorText(const pelnor::CoreError& error) {
    if (error.kind() == pelnor::CoreError::Kind::Network) {
        return QString::fromStdString(error.message()).contains(QStringLiteral("timeout"))
                   ? Wording::of(QStringLiteral("超时 / timeout"))
                   : Wording::of(QStringLiteral("连不上服务器 / cannot connect"));
    }
    return Wording::value(QString::fromStdString(error.display()));
}

// Rows carry the time of day, not the offset into the file. With a local start of 10:00:00, a line
// at t = 75.5 from speaker 2, who has no name, becomes "[10:01:15] S2: " and its text. A line
// without a speaker has just the time before its text.
QString ImportPipeline::notesTranscript(const std::vector<Line>& lines,
                                        const QMap<int, QString>& names, const QDateTime& start) {
    QStringList rows;
    const QDateTime local = start.toLocalTime();
    for (const Line& line : lines) {
        QString row = QStringLiteral("[") +
                      local.addMSecs(static_cast<qint64>(line.t * 1000))
                          .toString(QStringLiteral("HH:mm:ss")) +
                      QStringLiteral("] ");
        if (line.speaker) {
            row +=
                names.value(*line.speaker, QStringLiteral("S") + QString::number(*line.speaker)) +
                QStringLiteral(": ");
        }
        rows << row + line.text;
    }
    return rows.join(u'\n');
}

QCoro::Task<QString> ImportPipeline::writeNotes(std::shared_ptr<pelnor::LlmClient> llm,
                                                QStringList glossary, QDateTime start) {
    // Built before the first wait, so lines or names changed while the engine works do not affect
    // these notes.
    const QString transcript = notesTranscript(lines_, speakerNames_, start);
    const auto engine = pelnor::NotesEngine::create(L10n::lang().toStdString(), services_.clock);
    const Settings& settings = services_.settings;
    QString language;
    if (settings.boolean(QStringLiteral("notesInDefaultLanguage"), false)) {
        language = DefaultLanguage::choice(
                       settings.string(QStringLiteral("defaultLanguage"), QStringLiteral("en")))
                       .modelName;
    }
    engine->set_language(language.toStdString());
    std::vector<std::string> terms;
    for (const QString& term : glossary) {
        terms.push_back(term.toStdString());
    }
    engine->set_glossary(std::move(terms));
    engine->set_llm(pelnor::LlmChatModel::wrap(llm));
    update(notesStatus_, Wording::of(QStringLiteral("正在阅读全文… / reading the transcript…")));

    // The pipeline can be destroyed while the engine works or while a report is still queued. The
    // pointer is then null, and both the report and the code after the wait test it before they
    // touch a member.
    QPointer<ImportPipeline> self(this);
    auto sink = std::make_shared<Sink>([self](const QString& status, const QString& text) {
        if (!self) {
            return;
        }
        // Text reports repeat the last status, which is empty until the engine has sent one.
        // Skipping it keeps the "reading the transcript" wording on show.
        if (!status.isEmpty()) {
            self->update(self->notesStatus_, Wording::of(status));
        }
        self->update(self->notesText_, text);
    });
    const auto notes =
        co_await awaitCore(engine->summarize_streaming(transcript.toStdString(), sink));
    if (!self) {
        co_return QString();
    }
    if (!notes) {
        update(notesStatus_,
               Wording::pair(QStringLiteral("笔记生成失败：%@"), QStringLiteral("Notes failed: %@"),
                             {errorText(notes.error())}));
        log(pelnor::LogLevel::Warn, QStringLiteral("[import] notes failed: ") +
                                        QString::fromStdString(notes.error().display()));
        co_return QString();
    }
    const QString text = QString::fromStdString(*notes);
    // The returned result replaces whatever was streamed, and the empty wording after it clears
    // the status.
    update(notesText_, text);
    update(notesStatus_, Wording());
    log(pelnor::LogLevel::Info, QStringLiteral("[import] notes: %1 chars").arg(text.size()));
    co_return text;
}

} // namespace corvela
