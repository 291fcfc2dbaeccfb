/*
 * Runs the form that ends a meeting: it pauses the engine, fills in title, times, place and
 * project, and hands the result over as a draft. prepare fills the fields at once and starts a
 * task that waits for a proposed title, while the setters take the user's edits in the meantime.
 * finish ends the session, and keepGoing and disappeared resume it. While the form is shown, the
 * engine's records hold a callback to its draft, which finish, disappeared and the destructor
 * remove. setEngine must come first, since prepare does nothing without an engine.
 */
#include "start/screens/EndSession.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "session/Engine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimeZone>

#include <chrono>

namespace corvela {

namespace {

using namespace std::chrono_literals;

// Cut to milliseconds, the finest step QDateTime holds, and given in local time for display.
QDateTime toDateTime(std::chrono::system_clock::time_point time) {
    return QDateTime::fromStdTimePoint(
               std::chrono::time_point_cast<std::chrono::milliseconds>(time))
        .toLocalTime();
}

std::chrono::system_clock::time_point toTime(const QDateTime& time) {
    return time.toStdSysMilliseconds();
}

} // namespace

EndSession::EndSession(QObject* parent) : RecordSource(parent) {}

EndSession::~EndSession() {
    preparation_.cancel();
    if (engine_) {
        engine_->records().setShownEndForm({});
    }
}

Engine* EndSession::engine() const {
    return engine_;
}

void EndSession::setEngine(Engine* engine) {
    // Only the first engine is taken, so the signals below are connected once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->knowledge(), &KnowledgeControl::kbProjectsChanged, this, [this] {
        emit projectsChanged();
        emit fieldsChanged();
    });
    connect(engine, &Engine::captionsChanged, this, &EndSession::updateTranscript);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &EndSession::stateChanged);
    emit engineChanged();
    emit projectsChanged();
    // A binding may have read the form before it had its controller.
    lastHasTranscript_ = hasTranscript();
    emit hasTranscriptChanged();
}

// Passes on only a change between having and not having a transcript, not every caption change.
void EndSession::updateTranscript() {
    if (hasTranscript() != lastHasTranscript_) {
        lastHasTranscript_ = hasTranscript();
        emit hasTranscriptChanged();
    }
}

void EndSession::setTitle(const QString& title) {
    if (title != title_) {
        title_ = title;
        emit fieldsChanged();
    }
}

// An invalid date, such as parseTime gives for unreadable text, is ignored and the last good value
// stays.
void EndSession::setStart(const QDateTime& start) {
    if (start.isValid() && start != start_) {
        start_ = start;
        emit fieldsChanged();
    }
}

void EndSession::setEnd(const QDateTime& end) {
    if (end.isValid() && end != end_) {
        end_ = end;
        // Tells runPrepare to leave the end alone; setting the same end again does not count.
        endSet_ = true;
        emit fieldsChanged();
    }
}

void EndSession::setLocation(const QString& location) {
    if (location != location_) {
        location_ = location;
        emit fieldsChanged();
    }
}

void EndSession::setProject(const QString& project) {
    if (project != project_) {
        project_ = project;
        emit fieldsChanged();
    }
}

QStringList EndSession::projects() const {
    QStringList names;
    if (engine_) {
        for (const pelnor::KbProject& project :
             engine_->orderedProjects(engine_->knowledge().kbProjects())) {
            names << QString::fromStdString(project.name);
        }
    }
    return names;
}

bool EndSession::hasTranscript() const {
    return engine_ && !engine_->captions().captions().archive.empty();
}

QString EndSession::titlePlaceholder() const {
    return L10n::text(preparing_
                          ? QStringLiteral("正在整理笔记并起标题… / finalizing notes, naming…")
                          : QStringLiteral("例如：周会 / e.g. Weekly sync"));
}

void EndSession::setState(bool& field, bool value) {
    if (field != value) {
        field = value;
        emit stateChanged();
    }
}

void EndSession::prepare() {
    if (!engine_) {
        return;
    }
    setState(finishing_, false);
    engine_->pauseForEnding();
    updateTranscript();
    // The start time serves as the meeting's identity. Only title and location survive a second
    // showing; start, end and project are filled anew below.
    const QDateTime meetingStart = toDateTime(engine_->session().meetingStart());
    // The same meeting shown again keeps what the user typed.
    if (shownFor_ != meetingStart) {
        shownFor_ = meetingStart;
        title_.clear();
        location_.clear();
    }
    setState(preparing_, true);
    start_ = meetingStart;
    end_ = toDateTime(engine_->services().clock->wall());
    endSet_ = false;
    const std::optional<QString>& place = engine_->records().eventLocation();
    if (location_.isEmpty()) {
        location_ = place.value_or(QString());
    }
    project_ = engine_->knowledge().targetProject();
    std::optional<QString> suggestion;
    // A kept title comes first, then the calendar's, then the running one. Only the running title
    // is remembered as a suggestion, so a later proposal may replace it but not a calendar title.
    if (title_.isEmpty()) {
        if (const auto& calendar = engine_->calendar().calendarTitle()) {
            title_ = *calendar;
        }
    }
    if (title_.isEmpty()) {
        if (const auto& running = engine_->runningTitle().runningTitle()) {
            title_ = *running;
            suggestion = *running;
        }
    }
    emit fieldsChanged();
    // A quit while the form shows saves the meeting as the user named it here.
    engine_->records().setShownEndForm([self = QPointer(this)]() -> std::optional<EndDraft> {
        return self ? std::optional(self->draft()) : std::nullopt;
    });
    // Stops an earlier showing's task, which could otherwise write its result into the new fields.
    preparation_.cancel();
    preparation_ = MainTask::start([self = QPointer(this), engine = engine_,
                                    suggestion](std::shared_ptr<CancellationToken> cancel) {
        return runPrepare(self, engine, std::move(cancel), suggestion);
    });
}

QCoro::Task<> EndSession::runPrepare(QPointer<EndSession> self, QPointer<Engine> engine,
                                     std::shared_ptr<CancellationToken> cancel,
                                     std::optional<QString> suggestion) {
    const std::optional<QString> proposal = co_await engine->prepareEnding();
    // The form or the engine may be gone after the wait, so both are checked before use.
    if (!self || !engine || cancel->isCancelled()) {
        co_return;
    }
    self->title_ = titleAfterProposal(self->title_, suggestion, proposal);
    // The event's place may have become known during the wait; one already filled in is kept.
    if (self->location_.isEmpty()) {
        self->location_ = engine->records().eventLocation().value_or(QString());
    }
    // An end the user set while the title was being proposed stays.
    if (!self->endSet_) {
        self->end_ = toDateTime(engine->services().clock->wall());
    }
    emit self->fieldsChanged();
    self->setState(self->preparing_, false);
}

QString EndSession::timeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Reads the same form that timeText writes, as local time, for example "2026-01-15 08:30"; other
// text gives an invalid date.
QDateTime EndSession::parseTime(const QString& text) {
    QDateTime time = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    time.setTimeZone(QTimeZone::LocalTime);
    return time;
}

// The proposal replaces an empty title or an untouched suggestion. With the suggestion "Sync", a
// title still reading "Sync" is replaced, while "Sync notes" stays.
QString EndSession::titleAfterProposal(const QString& title,
                                       const std::optional<QString>& suggestion,
                                       const std::optional<QString>& proposal) {
    if (proposal && (title.isEmpty() || (suggestion && title == *suggestion))) {
        return *proposal;
    }
    return title;
}

void EndSession::disappeared() {
    preparation_.cancel();
    if (engine_) {
        engine_->records().setShownEndForm({});
        engine_->resumeFromEnding();
    }
}

void EndSession::keepGoing() {
    if (engine_) {
        engine_->resumeFromEnding();
    }
    emit done();
}

std::optional<TranscriptRecord> EndSession::exportedRecord() const {
    if (!engine_) {
        return std::nullopt;
    }
    const QString trimmed = title_.trimmed();
    // Trimming only tests for a blank title: spaces alone count as none, but any other title is
    // passed on with its spaces.
    return engine_->records().makeSessionRecord(
        trimmed.isEmpty() ? std::nullopt : std::optional(title_), toTime(start_), toTime(end_),
        location_.isEmpty() ? std::nullopt : std::optional(location_));
}

EndDraft EndSession::draft() const {
    return EndDraft{.title = title_,
                    .start = toTime(start_),
                    .end = toTime(end_),
                    .location = location_.isEmpty() ? std::nullopt : std::optional(location_),
                    .project = project_};
}

void EndSession::copyTranscript() {
    const std::optional<TranscriptRecord> record = exportedRecord();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!record || !clipboard) {
        return;
    }
    clipboard->clear();
    clipboard->setText(record->plainText());
    setState(copied_, true);
    // A second press while copied_ is still true emits no stateChanged, but the count still rises.
    ++copies_;
    // Not bound to the form's task: each press counts down on its own.
    (void)MainTask::start(
        [self = QPointer(this), engine = engine_](auto) { return runCopiedReset(self, engine); });
}

// Takes guarded pointers by value because the form may be destroyed during the 1.5 seconds.
QCoro::Task<> EndSession::runCopiedReset(QPointer<EndSession> self, QPointer<Engine> engine) {
    (void)co_await awaitCore(engine->services().clock->sleep(1500ms));
    if (self) {
        self->setState(self->copied_, false);
    }
}

void EndSession::finish(bool save) {
    if (!engine_ || finishing_) {
        return;
    }
    // Set before endSession and done, so a call made back into finish from either returns at once.
    setState(finishing_, true);
    engine_->records().setShownEndForm({});
    // Without saving, the engine gets no draft at all.
    engine_->endSession(save ? std::optional(draft()) : std::nullopt);
    emit done();
    setState(finishing_, false);
}

} // namespace corvela
