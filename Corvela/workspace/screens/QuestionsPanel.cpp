/*
 * Turns the engine's questions, AI state and knowledge-base files into the values QML binds to,
 * and passes the user's actions back to the engine. A change arrives as an engine signal,
 * takeItems() refreshes items_ when it concerns the questions, and the panel's own signals make
 * QML read the derived texts again. Those texts are worked out on each read, so a signal must go
 * out for every group a change touches. Answers and the typed question run as tasks the panel
 * keeps and its destructor cancels.
 */
#include "workspace/screens/QuestionsPanel.h"

#include "languages/L10n.h"
#include "session/Engine.h"

#include "platform/desktop/UrlOpener.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <tuple>

namespace corvela {

QuestionsPanel::QuestionsPanel(QObject* parent) : QObject(parent) {
    connect(&copy_, &CopyFeedback::copiedChanged, this, &QuestionsPanel::copiedChanged);
}

QuestionsPanel::~QuestionsPanel() {
    ask_.cancel();
    for (const MainTask& answer : answers_) {
        answer.cancel();
    }
}

Engine* QuestionsPanel::engine() const {
    return engine_;
}

void QuestionsPanel::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->notes(), &NotesControl::questionsChanged, this, &QuestionsPanel::takeItems);
    // AI readiness reaches the banner and answer all through stateChanged, but the ask button
    // through askChanged, so both are needed.
    connect(engine, &Engine::aiChanged, this, [this] {
        emit stateChanged();
        emit askChanged();
    });
    connect(&engine->knowledge(), &KnowledgeControl::kbFilesChanged, this,
            &QuestionsPanel::stateChanged);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        items_.retranslate();
        // Some translated texts notify through other signals: the count, banner, error and hint
        // through stateChanged, the copy label through copiedChanged. Without these they would
        // keep the old language.
        emit languageChanged();
        emit stateChanged();
        emit copiedChanged();
    });
    // The first rows come in without scrolling to them.
    items_.take(engine->notes().qaItems());
    emit engineChanged();
    emit stateChanged();
    emit askChanged();
    emit languageChanged();
}

void QuestionsPanel::takeItems() {
    // Read before take() replaces the rows. An answer arriving for one of 3 questions leaves the
    // count at 3, so the rows are refreshed without a scroll.
    const int before = items_.count();
    items_.take(engine_->notes().qaItems());
    emit stateChanged();
    if (items_.count() != before) {
        emit questionsAdded();
    }
}

QString QuestionsPanel::countText() const {
    if (items_.count() == 0) {
        return {};
    }
    return QString::number(items_.count()) + QLatin1Char(' ') +
           (items_.count() == 1 ? L10n::text(QStringLiteral("个问题 / question"))
                                : L10n::key(QStringLiteral("questions_count")));
}

bool QuestionsPanel::answerAllEnabled() const {
    return aiAvailable() && std::ranges::any_of(items_.rows(), &QaListModel::awaitsAnswer);
}

QString QuestionsPanel::answerAllText() const {
    return L10n::key(QStringLiteral("answer_all"));
}

QString QuestionsPanel::answerText() const {
    return L10n::key(QStringLiteral("answer"));
}

QString QuestionsPanel::reanswerHelp() const {
    return L10n::text(QStringLiteral("重新回答 / re-answer"));
}

QString QuestionsPanel::manualHelp() const {
    return L10n::text(QStringLiteral("手动提问 / asked directly"));
}

QString QuestionsPanel::liveBadge() const {
    return L10n::text(QStringLiteral("会上回答 / answered in the meeting"));
}

QString QuestionsPanel::quoteName() const {
    return L10n::text(QStringLiteral("看原话 / What was said"));
}

QString QuestionsPanel::copyText() const {
    return L10n::key(copied() ? QStringLiteral("copied") : QStringLiteral("copy"));
}

QString QuestionsPanel::bannerText() const {
    if (!engine_ || engine_->aiAvailable() || engine_->services().demoLanguage) {
        return {};
    }
    return L10n::text(QStringLiteral("AI 未就绪，问答暂停 / AI not ready, Q&A paused: ") +
                      engine_->aiUnavailableReason());
}

QString QuestionsPanel::errorText() const {
    const QString error = engine_ ? engine_->notes().questionsErrorText() : QString();
    return error.isEmpty() ? QString() : QStringLiteral("⚠️ ") + L10n::text(error);
}

bool QuestionsPanel::aiAvailable() const {
    return engine_ && engine_->aiAvailable();
}

QString QuestionsPanel::emptyText() const {
    return L10n::key(QStringLiteral("no_questions"));
}

QString QuestionsPanel::hintText() const {
    if (!engine_ || !engine_->knowledge().kbFiles().empty()) {
        return {};
    }
    return L10n::key(QStringLiteral("kb_hint"));
}

void QuestionsPanel::setAskText(const QString& text) {
    // The comparison ends the loop of a two-way binding: a field writing back the text it was just
    // given causes no further signal.
    if (askText_ != text) {
        askText_ = text;
        emit askChanged();
    }
}

bool QuestionsPanel::askEnabled() const {
    return aiAvailable() && askable(askText_);
}

QString QuestionsPanel::askPlaceholder() const {
    return L10n::key(QStringLiteral("ask_placeholder"));
}

QString QuestionsPanel::askButtonText() const {
    return L10n::key(QStringLiteral("ask"));
}

// isSpace() is true for line breaks too, so they are tested first: three spaces give false, a
// space and a newline give true. submit() trims the text and ignores both.
bool QuestionsPanel::askable(const QString& text) {
    return std::ranges::any_of(text, [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator || !c.isSpace();
    });
}

// Sources are written only under an answer, and their numbers start again at 1 for each question.
// The empty entry after each block leaves a line break at the end: a single unanswered question Q
// gives "1. Q" and a newline.
QString QuestionsPanel::copiedText(const std::vector<pelnor::QaItem>& items) {
    QStringList lines;
    int number = 0;
    for (const pelnor::QaItem& item : items) {
        lines.append(QString::number(++number) + QStringLiteral(". ") +
                     QString::fromStdString(item.question));
        if (!item.answer.empty()) {
            lines.append(QString::fromStdString(item.answer));
            if (!item.sources.empty()) {
                QStringList sources;
                int source = 0;
                for (const pelnor::Passage& passage : item.sources) {
                    sources.append(QaListModel::sourceTitle(++source, passage));
                }
                lines.append(L10n::key(QStringLiteral("sources")) + QStringLiteral(": ") +
                             sources.join(QStringLiteral("; ")));
            }
        }
        lines.append(QString());
    }
    return lines.join(QLatin1Char('\n'));
}

void QuestionsPanel::answer(quint32 id) {
    if (!engine_) {
        return;
    }
    // Nothing else shrinks answers_, so finished tasks are dropped before each new one. Those
    // still running stay for the destructor to cancel.
    std::erase_if(answers_, [](const MainTask& task) { return !task.running(); });
    answers_.push_back(MainTask::start(
        [engine = engine_, id](auto) -> QCoro::Task<> { return engine->answerQuestion(id); }));
}

void QuestionsPanel::answerAll() {
    if (!engine_) {
        return;
    }
    // Every request starts before the first one runs on.
    const std::vector<pelnor::QaItem> items = engine_->notes().qaItems();
    // The loop runs over a copy, since answer() calls into the engine and a change to its list
    // there could invalidate the iteration.
    for (const pelnor::QaItem& item : items) {
        if (QaListModel::awaitsAnswer(item)) {
            answer(item.id);
        }
    }
}

void QuestionsPanel::copyAll() {
    if (!engine_) {
        return;
    }
    QGuiApplication::clipboard()->setText(copiedText(engine_->notes().qaItems()));
    copy_.copiedNow(engine_->services().clock);
}

void QuestionsPanel::submit() {
    const QString question = askText_.trimmed();
    if (!engine_ || question.isEmpty() || asking_) {
        return;
    }
    // Set before the task starts: runAsk() resets the flag, and if it ended within start(),
    // setting it afterwards would block every later question.
    asking_ = true;
    askText_.clear();
    emit askChanged();
    ask_ =
        MainTask::start([self = QPointer(this), question](auto) { return runAsk(self, question); });
}

// Static, with its arguments by value, so the coroutine's frame owns them and the panel may be
// destroyed during the wait. self is then null and nothing is touched.
QCoro::Task<> QuestionsPanel::runAsk(QPointer<QuestionsPanel> self, QString question) {
    co_await self->engine_->askQuestion(std::move(question));
    if (self) {
        self->asking_ = false;
        emit self->askChanged();
    }
}

void QuestionsPanel::showQuote(double askedAt) {
    if (engine_) {
        engine_->captions().showTranscriptMoment(askedAt);
    }
}

void QuestionsPanel::openSource(quint32 id, int source) {
    if (!engine_) {
        return;
    }
    const auto& items = engine_->notes().qaItems();
    const auto item = std::ranges::find(items, id, &pelnor::QaItem::id);
    // The row clicked may be out of date: its question can be gone, or answered again with fewer
    // sources. source counts from 0.
    if (item == items.end() || source < 0 || source >= int(item->sources.size())) {
        return;
    }
    const pelnor::Passage& passage = item->sources[std::size_t(source)];
    // A passage names its file by project and name; the model's answer never picks the path,
    // but a name that climbs out of the knowledge base is not followed all the same.
    const QString root = QFileInfo(engine_->knowledge().kbRoot()).canonicalFilePath();
    const QString path =
        QFileInfo(root + QLatin1Char('/') + QString::fromStdString(passage.project) +
                  QLatin1Char('/') + QString::fromStdString(passage.file))
            .canonicalFilePath();
    // Canonical paths have links and ".." resolved and are empty for a file that does not exist.
    // The slash after root keeps "/kb2/a.md" out when root is "/kb". An empty root is refused on
    // its own, because the prefix would then be "/" and match any absolute path.
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/'))) {
        engine_->services().logWarning(QStringLiteral("[qa] source not in the knowledge base"));
        return;
    }
    if (UrlOpener* opener = engine_->services().urlOpener.get()) {
        std::ignore = opener->open(QUrl::fromLocalFile(path));
    }
}

} // namespace corvela
