/*
 * Asks the language model for a session's title, on the periodic turns and at the session's end,
 * both through updateBody. A turn that finds a try due starts refreshBody, which at its end clears
 * titleTask_ and stamps titleTriedAt_; these two fields hold off the next try. A request can
 * outlast the session or the object, so after the wait the weak pointer and the session's start
 * are checked before any field is written.
 */
#include "session/notes/RunningTitle.h"

#include "languages/Graphemes.h"
#include "llm/LlmClient.h"
#include "records/RecordTitle.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/live/CaptionControl.h"
#include "session/live/SessionControl.h"
#include "session/notes/NotesControl.h"

namespace corvela {

RunningTitle::RunningTitle(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

RunningTitle::~RunningTitle() {
    titleTask_.cancel();
}

// No try yet counts as waited. The interval runs from the end of the last try: with 60 s and a try
// that ended at 100 s, 159 s is too early and 160 s is enough.
bool RunningTitle::waited(std::chrono::seconds interval) const {
    return !titleTriedAt_ || services_.clock->monotonic() - *titleTriedAt_ >= interval;
}

void RunningTitle::maybeStartRunningTitle() {
    if (!parts_.session.eventActive() || titleTask_ || (calendarTitle_ && calendarTitle_())) {
        return;
    }
    const auto lines = static_cast<int>(parts_.captions.captions().archive.size());
    // A title made from 12 lines is renewed at 52 lines (12 + 40), if 300 s have passed since the
    // last try. A renewal that yields none leaves the count at 12, so the next one waits for the
    // time alone.
    const bool due = runningTitle_
                         ? lines >= runningTitleLines_ + kMoreLines && waited(kNextInterval)
                         : lines >= kFirstLines && waited(kFirstInterval);
    if (!due) {
        return;
    }
    QPointer<RunningTitle> self = this;
    // Taken before the task starts, this marks the session the refresh belongs to.
    const auto meetingStart = parts_.session.meetingStart();
    MainTask task = MainTask::start(
        [&](std::shared_ptr<CancellationToken>) { return refreshBody(self, meetingStart); });
    // A refresh that ended at once (nothing to ask) has done its bookkeeping already.
    if (task.running()) {
        titleTask_ = std::move(task);
    }
}

QCoro::Task<> RunningTitle::refreshBody(QPointer<RunningTitle> self,
                                        std::chrono::system_clock::time_point meetingStart) {
    if (!self) {
        co_return;
    }
    (void)co_await self->updateRunningTitle(false);
    // A failed try waits its full interval too; a new session's fields are left alone.
    if (self && self->parts_.session.meetingStart() == meetingStart) {
        self->titleTask_ = MainTask();
        self->titleTriedAt_ = self->services_.clock->monotonic();
    }
}

QCoro::Task<std::optional<QString>> RunningTitle::updateRunningTitle(bool atEnd) {
    return updateBody(QPointer<RunningTitle>(this), atEnd);
}

QCoro::Task<std::optional<QString>> RunningTitle::endOfSessionRequest(QPointer<RunningTitle> self) {
    if (!self) {
        co_return std::nullopt;
    }
    co_return co_await self->updateRunningTitle(true);
}

QCoro::Task<std::optional<QString>> RunningTitle::updateBody(QPointer<RunningTitle> self,
                                                             bool atEnd) {
    QStringList lines;
    for (const auto& [id, text] : self->parts_.captions.captions().archive) {
        lines.append(text);
    }
    const QString notes = self->parts_.notes.notesMarkdown();
    const QString material = RecordTitle::titlePromptInput(notes, lines);
    const QString description =
        (atEnd ? QStringLiteral("at the end") : QStringLiteral("running")) + QStringLiteral(", ") +
        QString::number(lines.size()) + QStringLiteral(" lines, ") +
        QString::number(Graphemes::count(notes)) + QStringLiteral(" chars of notes, basis ") +
        QString::number(Graphemes::count(material)) + QStringLiteral(" chars");
    Services& services = self->services_;
    if (material.isEmpty()) {
        services.logInfo(QStringLiteral("[title] not tried (") + description +
                         QStringLiteral("): nothing said yet"));
        co_return std::nullopt;
    }
    const auto llm = self->parts_.ai.llm();
    if (!llm || !llm->available()) {
        services.logInfo(QStringLiteral("[title] not tried (") + description +
                         QStringLiteral("): no model"));
        co_return std::nullopt;
    }
    // The clock and the log sink are copied because self may be gone when the model answers; after
    // the wait self is used only behind a check.
    const std::shared_ptr<pelnor::Clock> clock = services.clock;
    const pelnor::LogSink log = services.log;
    const auto started = clock->monotonic();
    const auto meetingStart = self->parts_.session.meetingStart();
    auto title =
        co_await RecordTitle::suggestRecordTitle(material, llm, atEnd, *services.settings, log);
    const QString seconds =
        QString::number(std::chrono::duration<double>(clock->monotonic() - started).count(), 'f',
                        1) +
        QStringLiteral(" s");
    const auto write = [&log](pelnor::LogLevel level, const QString& line) {
        if (log) {
            log(level, line.toStdString());
        }
    };
    if (!title) {
        write(pelnor::LogLevel::Warn, (QStringLiteral("[title] none in ") + seconds +
                                       QStringLiteral(" (") + description + u')'));
        co_return std::nullopt;
    }
    write(pelnor::LogLevel::Info,
          QStringLiteral("[title] ") + QString::number(Graphemes::count(*title)) +
              QStringLiteral(" chars in ") + seconds + QStringLiteral(" (") + description + u')');
    // If the session has ended or another has begun, the title is not published, yet the caller
    // still gets it. The line count dates from before the request, so lines archived meanwhile
    // count towards the next 40.
    if (self && self->parts_.session.meetingStart() == meetingStart &&
        self->parts_.session.eventActive()) {
        self->runningTitle_ = title;
        self->runningTitleLines_ = static_cast<int>(lines.size());
        emit self->runningTitleChanged();
    }
    co_return title;
}

// A refresh still under way when a new session begins finds a different start time and leaves
// these fields alone. The signal comes last, so slots read the cleared state, and only if there
// was a title to clear.
void RunningTitle::reset() {
    titleTask_.cancel();
    titleTask_ = MainTask();
    const bool had = runningTitle_.has_value();
    runningTitle_.reset();
    runningTitleLines_ = 0;
    titleTriedAt_.reset();
    if (had) {
        emit runningTitleChanged();
    }
}

} // namespace corvela
