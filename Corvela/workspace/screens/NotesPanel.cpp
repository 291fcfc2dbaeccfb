/*
 * Presents an engine's notes to QML: most getters compute their value on each read, and the
 * signals tell QML when to read again. setEngine() wires the engine's changes to those signals and
 * builds the menu model; until then the getters answer with empty or disabled values, or with
 * fixed texts. Finalizing runs as a coroutine whose result, if there is one, becomes the alert.
 * The engine is held by a QPointer, so it can go away before the panel does.
 */
#include "workspace/screens/NotesPanel.h"

#include "languages/L10n.h"
#include "platform/reminders/IcsReminderStore.h"
#include "records/AfterMeetingMenuModel.h"
#include "records/ExportFolder.h"
#include "session/Engine.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvela {

NotesPanel::NotesPanel(QObject* parent) : QObject(parent) {
    // The button's state lives in copy_; without this relay QML would not learn that the wait has
    // cleared it.
    connect(&copy_, &CopyFeedback::copiedChanged, this, &NotesPanel::copiedChanged);
}

NotesPanel::~NotesPanel() {
    finalize_.cancel();
}

Engine* NotesPanel::engine() const {
    return engine_;
}

void NotesPanel::setEngine(Engine* engine) {
    // A null engine, or a second one while the first is alive, is ignored, so the connections
    // below are not made twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(engine, &Engine::notesMarkdownChanged, this, [this] {
        emit markdownChanged();
        emit stateChanged();
    });
    connect(&engine->records(), &RecordsControl::meetingFileChanged, this,
            &NotesPanel::savedChanged);
    connect(engine, &Engine::aiChanged, this, &NotesPanel::stateChanged);
    // Translated texts are spread over several notify signals: the banner uses stateChanged, the
    // saved line savedChanged, the copy button copiedChanged. Each signal must be sent here, or
    // its texts would stay in the old language.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        emit languageChanged();
        emit savedChanged();
        emit stateChanged();
        emit copiedChanged();
        emit alertChanged();
        emit menuChanged();
    });
    Services& services = engine->services();
    // The title and the notes are passed as functions, so the menu reads them when it needs them.
    // They check engine_ because the engine may be gone by then.
    menu_ = std::make_unique<AfterMeetingMenuModel>(
        [this] { return engine_ ? engine_->notesMarkdown() : QString(); },
        [this] {
            return engine_ ? menuTitle(engine_->calendar().calendarTitle(),
                                       engine_->records().meetingFile())
                           : QString();
        },
        false,
        [opener = services.urlOpener, clock = services.clock] {
            return std::make_shared<IcsReminderStore>(opener, &ExportFolder::create, clock);
        },
        services.urlOpener);
    for (auto changed : {&AfterMeetingMenuModel::itemsChanged, &AfterMeetingMenuModel::busyChanged,
                         &AfterMeetingMenuModel::messageChanged}) {
        connect(menu_.get(), changed, this, &NotesPanel::menuChanged);
    }
    // Values read before the engine was set were empty or disabled, so QML is told to read them
    // again. The refresh comes last, when the connections can already relay a change it causes.
    emit engineChanged();
    emit markdownChanged();
    emit savedChanged();
    emit stateChanged();
    emit languageChanged();
    refresh();
}

bool NotesPanel::demo() const {
    return engine_ && engine_->services().demoLanguage.has_value();
}

QString NotesPanel::markdown() const {
    return engine_ ? engine_->notesMarkdown() : QString();
}

QString NotesPanel::savedText() const {
    const std::optional<QString> file =
        engine_ ? engine_->records().meetingFile() : std::optional<QString>();
    if (!file) {
        return {};
    }
    return L10n::text(QStringLiteral("已存入知识库 / saved to knowledge base: ") + *file);
}

QString NotesPanel::bannerText() const {
    // Demo mode hides the banner only; finalizeEnabled() still requires the AI to be available.
    if (!engine_ || engine_->aiAvailable() || demo()) {
        return {};
    }
    return L10n::text(QStringLiteral("AI 未就绪，笔记暂停 / AI not ready, notes paused: ") +
                      engine_->aiUnavailableReason());
}

QString NotesPanel::copyText() const {
    return L10n::key(copied() ? QStringLiteral("copied") : QStringLiteral("copy"));
}

QString NotesPanel::copyHelp() const {
    return L10n::text(QStringLiteral("复制全部笔记（Markdown）/ Copy all notes as Markdown"));
}

bool NotesPanel::finalizeEnabled() const {
    return engine_ && !finalizing_ && engine_->aiAvailable();
}

QString NotesPanel::finalizeText() const {
    return L10n::key(QStringLiteral("finalize"));
}

QString NotesPanel::finalizeHelp() const {
    return L10n::text(QStringLiteral(
        "整理全部内容为结构化笔记并保存 / Organize everything into a document and save it"));
}

QString NotesPanel::waitingText() const {
    return L10n::text(QStringLiteral("等待会议内容… / Waiting for the meeting…"));
}

QString NotesPanel::alertTitle() const {
    if (!problem_) {
        return {};
    }
    // The outcome has three states: none means no alert, an empty wording gets the
    // "finalize_empty" title, and a wording with text gets the failure title with that text as the
    // message.
    return problem_->isEmpty() ? L10n::key(QStringLiteral("finalize_empty"))
                               : L10n::text(QStringLiteral("整理失败 / Finalize failed"));
}

QString NotesPanel::menuLabel() const {
    return AfterMeetingMenuModel::labelText();
}

QString NotesPanel::menuHelp() const {
    return AfterMeetingMenuModel::helpText();
}

QString NotesPanel::mailText() const {
    return L10n::text(QStringLiteral("邮件草稿 / Email draft"));
}

QString NotesPanel::remindersTitle() const {
    return L10n::text(QStringLiteral("提醒事项 / Reminders"));
}

QString NotesPanel::remindersText() const {
    return menu_ ? menu_->remindersItemText() : QString();
}

bool NotesPanel::remindersEnabled() const {
    return menu_ && menu_->remindersEnabled();
}

bool NotesPanel::mailEnabled() const {
    return menu_ && menu_->mailEnabled();
}

QString NotesPanel::menuMessage() const {
    return menu_ ? menu_->message() : QString();
}

void NotesPanel::openMenu() {
    if (menu_) {
        menu_->refresh();
    }
}

void NotesPanel::sendToReminders() {
    if (menu_) {
        menu_->sendToReminders();
    }
}

void NotesPanel::mailNotes() {
    if (menu_) {
        menu_->mailNotes();
    }
}

void NotesPanel::dismissMenuMessage() {
    if (menu_) {
        menu_->dismissMessage();
    }
}

QString NotesPanel::copiedText(const QString& markdown) {
    // Empty parts are skipped, so the line tested is the first one with content, even after
    // leading line breaks.
    const QStringList pieces = markdown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return markdown;
    }
    const QString& first = pieces.first();
    // Both ends must be stars: "*Draft*" and "**Draft**" are dropped, while a bullet such as "*
    // item" is kept. Without such a line the text is returned untouched, outer line breaks
    // included.
    if (!first.startsWith(QLatin1Char('*')) || !first.endsWith(QLatin1Char('*'))) {
        return markdown;
    }
    // The rest after the first line, with the line breaks at both ends trimmed.
    QString rest = markdown.mid(markdown.indexOf(first) + first.size());
    // For "\n*Draft*\n\nPoints\n" the rest is "\n\nPoints\n"; from becomes 2 and to becomes 8,
    // which gives "Points".
    qsizetype from = 0;
    while (from < rest.size() && (rest[from] == u'\n' || rest[from] == u'\r')) {
        ++from;
    }
    qsizetype to = rest.size();
    while (to > from && (rest[to - 1] == u'\n' || rest[to - 1] == u'\r')) {
        --to;
    }
    return rest.mid(from, to - from);
}

QString NotesPanel::menuTitle(const std::optional<QString>& calendarTitle,
                              const std::optional<QString>& meetingFile) {
    // Testing the optional and not its text lets an empty calendar title win over the file name.
    if (calendarTitle) {
        return *calendarTitle;
    }
    if (!meetingFile) {
        return L10n::text(QStringLiteral("会议 / Meeting"));
    }
    QString title = *meetingFile;
    return title.remove(QStringLiteral(".md"));
}

void NotesPanel::refresh() {
    // In demo mode the published notes stay as they are, since publishing the notes engine's
    // document would replace them.
    if (engine_ && !demo()) {
        engine_->notes().setNotesMarkdown(
            QString::fromStdString(engine_->notes().notes()->markdown()));
    }
}

void NotesPanel::copyAll() {
    if (!engine_) {
        return;
    }
    QGuiApplication::clipboard()->setText(copiedText(engine_->notesMarkdown()));
    copy_.copiedNow(engine_->services().clock);
}

void NotesPanel::finalize() {
    if (!engine_ || finalizing_) {
        return;
    }
    // Set before the task starts, so a second call returns at the guard above. The two signals
    // update the progress state and disable the button.
    finalizing_ = true;
    emit finalizingChanged();
    emit stateChanged();
    finalize_ = MainTask::start([self = QPointer(this)](auto) { return runFinalize(self); });
}

// Static, with a QPointer in place of this, so that the coroutine can tell after the wait whether
// the panel still exists.
QCoro::Task<> NotesPanel::runFinalize(QPointer<NotesPanel> self) {
    const std::optional<Wording> problem = co_await self->engine_->finalizeNotesNow();
    if (!self) {
        co_return;
    }
    self->finalizing_ = false;
    emit self->finalizingChanged();
    emit self->stateChanged();
    // A run with nothing to report leaves problem_ alone, so an earlier alert stays until
    // dismissAlert() clears it.
    if (problem) {
        self->problem_ = problem;
        emit self->alertChanged();
    }
}

void NotesPanel::dismissAlert() {
    if (problem_) {
        problem_.reset();
        emit alertChanged();
    }
}

} // namespace corvela
