/*
 * Runs the ask page: it holds the kept answers, sends one question at a time and rebuilds the
 * cards when something they show changes. A question goes from the draft through ask and runAsk to
 * answered, which appends the answer, saves the list and ends the asking state. The engine and the
 * project must be set before load or ask does anything. Changes to the kept answers go through
 * setAnswers, so a card's row number is also its index in kept_. Both coroutines are static and
 * hold guarded pointers, because the page may be destroyed while they wait.
 */
#include "asking/screens/ProjectAsk.h"

#include "asking/AskProgress.h"
#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "records/RecordSections.h"
#include "session/Engine.h"
#include "session/ai/AiConcern.h"
#include "session/knowledge/AskControl.h"
#include "session/knowledge/KnowledgeControl.h"
#include "settings/Settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QVariantMap>

namespace corvela {

ProjectAsk::ProjectAsk(QObject* parent) : QObject(parent) {}

ProjectAsk::~ProjectAsk() = default;

Engine* ProjectAsk::engine() const {
    return engine_;
}

void ProjectAsk::setEngine(Engine* engine) {
    // A second engine is ignored, so the connections below are made once and no signal is handled
    // twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(engine, &Engine::aiChanged, this, &ProjectAsk::stateChanged);
    // Whether a source is linked depends on the knowledge base's file list, so the cards are
    // rebuilt when that list changes.
    connect(&engine->knowledge(), &KnowledgeControl::kbFilesChanged, this,
            &ProjectAsk::refreshRows);
    // The rows hold text already worded in the old language and must be rebuilt. The readiness
    // note and the progress line are worded when read, so a signal is enough for them.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        refreshRows();
        emit textsChanged();
        emit stateChanged();
    });
    emit engineChanged();
}

void ProjectAsk::setProject(const QString& project) {
    if (project_.isEmpty() && !project.isEmpty()) {
        project_ = project;
        emit engineChanged();
        emit textsChanged();
    }
}

QString ProjectAsk::title() const {
    return L10n::pair(QStringLiteral("问 · %@"), QStringLiteral("Ask · %@"), {project_});
}

QString ProjectAsk::emptyTitle() const {
    return L10n::pair(QStringLiteral("问「%@」里的任何事"), QStringLiteral("Ask anything about %@"),
                      {project_});
}

QString ProjectAsk::notFromKbText() {
    return L10n::key(QStringLiteral("not_from_kb"));
}

QString ProjectAsk::readinessNoteFor(bool aiAvailable, bool apiAvailable,
                                     std::optional<bool> qaAgent) {
    if (!aiAvailable) {
        return L10n::text(
            QStringLiteral("AI 还没就绪：在设置里连接一个 AI 服务。 / AI is not ready: "
                           "connect an AI service in Settings."));
    }
    // Comparing the optional with false matches only a stored false. A setting that was never
    // stored counts as on, so (true, true, none) reaches the last note.
    if (!apiAvailable || qaAgent == false) {
        return L10n::text(QStringLiteral(
            "现在只按关键词找最相近的几段来回答。要让 AI 自己查资料，在设置里选一个 API "
            "服务商并打开「深度问答」。 / Answers now come from the closest passages by keyword. "
            "For the AI to do its own research, pick an API provider in Settings and turn on "
            "Deep answers."));
    }
    return L10n::text(QStringLiteral(
        "AI 会自己搜索、阅读这个项目的记录、资料和转写，再带着出处回答。 / The AI searches and "
        "reads this project's records, documents and transcripts itself, and answers with its "
        "sources."));
}

QString ProjectAsk::readinessNote() const {
    if (!engine_) {
        return {};
    }
    const QVariant stored = engine_->services().settings->value(QStringLiteral("qaAgent"));
    // An invalid variant would convert to false, which would read as deep answers switched off; it
    // is passed on as absent instead.
    return readinessNoteFor(engine_->aiAvailable(), engine_->apiAvailable(),
                            stored.isValid() ? std::optional(stored.toBool()) : std::nullopt);
}

QString ProjectAsk::progress() const {
    return progressStep_ ? AskProgress::statusLine(*progressStep_) : QString();
}

void ProjectAsk::setDraft(const QString& draft) {
    if (draft != draft_) {
        draft_ = draft;
        emit stateChanged();
    }
}

bool ProjectAsk::canAskWith(bool asking, bool aiAvailable, const QString& draft) {
    return !asking && aiAvailable && !draft.trimmed().isEmpty();
}

bool ProjectAsk::canAsk() const {
    return engine_ && canAskWith(asking_.has_value(), engine_->aiAvailable(), draft_);
}

bool ProjectAsk::focusesField() const {
    return engine_ && !engine_->services().demoLanguage;
}

void ProjectAsk::load() {
    if (!engine_ || project_.isEmpty()) {
        return;
    }
    const int before = answers_.rowCount();
    setAnswers(engine_->asking().loadProjectAnswers(project_));
    emit stateChanged();
    // Shows the last answer only when the number of cards changed: a first load going from 0 to 3
    // asks for row 2, while loading the same 3 again leaves the scroll position alone.
    if (answers_.rowCount() != before && answers_.rowCount() > 0) {
        emit answerShown(answers_.rowCount() - 1);
    }
}

void ProjectAsk::ask() {
    if (!canAsk()) {
        return;
    }
    const QString question = draft_.trimmed();
    draft_.clear();
    // Set before the task starts, so canAsk is already false if ask is called again while this
    // question is running.
    asking_ = question;
    progressStep_.reset();
    emit stateChanged();
    // Comes after stateChanged, so that bindings have seen the pending question before the list is
    // asked to show it.
    emit pendingShown();
    // Everything the run needs is copied out of the page, as the coroutine may outlive it. The
    // lambda must not use members, or it would capture the page's raw pointer.
    const QPointer<ProjectAsk> self(this);
    const QPointer<Engine> engine(engine_);
    const QString project = project_;
    const std::vector<ProjectAnswer> history = kept_;
    askTask_ = MainTask::start([=](std::shared_ptr<CancellationToken>) {
        return runAsk(self, engine, question, project, history);
    });
}

QCoro::Task<> ProjectAsk::runAsk(QPointer<ProjectAsk> self, QPointer<Engine> engine,
                                 QString question, QString project,
                                 std::vector<ProjectAnswer> history) {
    if (!engine) {
        co_return;
    }
    // The project is passed as a copy because it is needed again after the wait; the question and
    // the history are not and can be moved.
    const ProjectAnswer answer = co_await engine->askProject(
        std::move(question), project, std::move(history), [self](const QString& step) {
            // Steps are delivered through the event loop and can arrive after the page has been
            // destroyed.
            if (self) {
                self->progressStep_ = step;
                emit self->stateChanged();
            }
        });
    if (self) {
        self->answered(answer);
    } else if (engine) {
        // The page has gone: the answer is kept all the same.
        std::vector<ProjectAnswer> all = engine->asking().loadProjectAnswers(project);
        all.push_back(answer);
        engine->asking().saveProjectAnswers(all, project);
    }
}

void ProjectAsk::answered(const ProjectAnswer& answer) {
    // Appends to the list as it stands now, not as it was when the question was sent, so a load or
    // clear during the ask is respected.
    std::vector<ProjectAnswer> all = kept_;
    all.push_back(answer);
    setAnswers(std::move(all));
    if (engine_) {
        engine_->asking().saveProjectAnswers(kept_, project_);
    }
    // The pending question ends only after its answer has a card, so showsEmptyState does not turn
    // true in between when this is the first answer.
    asking_.reset();
    emit stateChanged();
    emit answerShown(answers_.rowCount() - 1);
}

void ProjectAsk::clear() {
    if (!engine_) {
        return;
    }
    setAnswers({});
    // kept_ is empty by now, and it is this empty list that gets saved.
    engine_->asking().saveProjectAnswers(kept_, project_);
    emit stateChanged();
}

void ProjectAsk::copy(int row) {
    if (row < 0 || row >= static_cast<int>(kept_.size())) {
        return;
    }
    const ProjectAnswer& answer = kept_[static_cast<std::size_t>(row)];
    if (answer.answer.isEmpty()) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(answer.question + QStringLiteral("\n\n") + answer.answer);
    // The mark follows the answer's id rather than its row, so it stays on the right card when the
    // list changes.
    copied_ = answer.id;
    refreshRows();
    // Each copy gets a new number, and only the latest may clear the mark. After copies at 0 and
    // 1000 ms, the first wait ends at 1500 ms, finds 2 instead of 1 and does nothing; the second
    // clears the mark at 2500 ms.
    const int serial = ++copySerial_;
    const QPointer<ProjectAsk> self(this);
    // The coroutine shares ownership of the clock, which must last through the sleep even if the
    // page goes.
    const std::shared_ptr<pelnor::Clock> clock = engine_->services().clock;
    copyTask_ = MainTask::start(
        [=](std::shared_ptr<CancellationToken>) { return clearCopied(self, clock, serial); });
}

QCoro::Task<> ProjectAsk::clearCopied(QPointer<ProjectAsk> self,
                                      std::shared_ptr<pelnor::Clock> clock, int serial) {
    co_await awaitEnd(clock->sleep(kCopiedFor), self.data());
    if (self && self->copySerial_ == serial) {
        self->copied_.reset();
        self->refreshRows();
    }
}

void ProjectAsk::handOff(const QString& prompt) {
    // Replaces whatever was typed in the field, also when ask then refuses to send.
    setDraft(prompt);
    ask();
}

std::optional<pelnor::KbFile> ProjectAsk::fileOf(const ProjectAnswer::Source& source) const {
    if (!engine_) {
        return std::nullopt;
    }
    const std::string project = source.project.toStdString();
    const std::string file = source.file.toStdString();
    // Both project and file name must match exactly, case included, since files in different
    // projects may share a name.
    for (const pelnor::KbFile& entry : engine_->knowledge().kbFiles()) {
        if (entry.project == project && entry.name == file) {
            return entry;
        }
    }
    return std::nullopt;
}

void ProjectAsk::openSource(int row, int source) {
    if (row < 0 || row >= static_cast<int>(kept_.size())) {
        return;
    }
    const QList<ProjectAnswer::Source>& sources = kept_[static_cast<std::size_t>(row)].sources;
    if (source < 0 || source >= sources.size()) {
        return;
    }
    // Looked up again at the tap, because the linked mark on the card dates from the last rebuild;
    // a file no longer listed opens nothing.
    if (const auto file = fileOf(sources[source])) {
        emit sourceOpened(QString::fromStdString(file->project),
                          QString::fromStdString(file->name));
    }
}

QString ProjectAsk::sourceTitle(const ProjectAnswer::Source& source) {
    if (source.project == QStringLiteral("本次会议")) {
        return L10n::text(QStringLiteral("本次会议 / this meeting"));
    }
    QString title = source.file;
    // Endings are matched in any case and tested in this order: "Plan.MD" becomes "Plan" and
    // "notes.txt.md" becomes "notes", but "a.md.txt" keeps "a.md".
    if (title.toLower().endsWith(QStringLiteral(".md"))) {
        title.chop(3);
    }
    if (title.toLower().endsWith(QStringLiteral(".txt"))) {
        title.chop(4);
    }
    return title.mid(RecordSections::recordStampPrefix(title).size());
}

QString ProjectAsk::dateText(const QDateTime& date, const QString& language) {
    // Any code beginning with "zh", such as "zh-Hans", counts as Chinese and everything else as
    // English. 14:05 on 4 May 2026 gives "2026年5月4日 14:05" or "May 4, 2026 at 2:05 PM". The word
    // "at" is quoted in the pattern because a bare "a" stands for the AM/PM mark.
    const bool chinese = language.startsWith(u"zh");
    const QLocale locale(chinese ? QLocale::Chinese : QLocale::English);
    return locale.toString(date.toLocalTime(), chinese
                                                   ? QStringLiteral("yyyy年M月d日 HH:mm")
                                                   : QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

// Does not emit stateChanged, though showsEmptyState and canClear depend on the number of rows;
// each caller emits it once its own state is complete.
void ProjectAsk::setAnswers(std::vector<ProjectAnswer> answers) {
    kept_ = std::move(answers);
    refreshRows();
}

void ProjectAsk::refreshRows() {
    // Makes exactly one row per kept answer, in the same order, which copy and openSource rely on
    // when they index kept_ by row.
    std::vector<AnswerCardRow> rows;
    rows.reserve(kept_.size());
    for (const ProjectAnswer& answer : kept_) {
        AnswerCardRow row{.answer = answer,
                          .dateText = dateText(answer.date, L10n::lang()),
                          .copied = copied_ == answer.id};
        int number = 0;
        for (const ProjectAnswer::Source& source : answer.sources) {
            // Incremented before use, so the sources of each answer are numbered from 1.
            row.sources << QVariantMap{{QStringLiteral("number"), ++number},
                                       {QStringLiteral("title"), sourceTitle(source)},
                                       {QStringLiteral("quote"), source.quote},
                                       {QStringLiteral("linked"), fileOf(source).has_value()}};
        }
        rows.push_back(std::move(row));
    }
    answers_.setRows(std::move(rows));
}

} // namespace corvela
