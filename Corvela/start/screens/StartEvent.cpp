/*
 * Backs the controls that start a session: the start button, the recording options, the calendar
 * line and picker, and the import status. Most values are read from the controller and the
 * settings on request, and the connections made in setEngine tell the view when to read again; the
 * calendar line and the meeting rows are copies that updateCalendar() rebuilds. An option travels
 * from its setter into the settings and returns through settingChanged(), which makes the
 * announcement. Starting runs as a task that may outlive this object, so it carries its own copies
 * of the inputs.
 */
#include "start/screens/StartEvent.h"

#include "import/MediaDecoder.h"
#include "languages/L10n.h"
#include "recognition/CalendarContext.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QGuiApplication>

#include <algorithm>
#include <array>

namespace corvela {

namespace {

// These keys name stored values, so changing one would leave the user's earlier choice unread.
// settingChanged() compares against the same constants.
const QString kAudioSource = QStringLiteral("audioSource");
const QString kKeepRecording = QStringLiteral("keepRecording");
const QString kRecordLocation = QStringLiteral("recordLocation");
const QString kCalendarNaming = QStringLiteral("calendarNaming");
const QString kLastProject = QStringLiteral("lastProject");

struct SourceChoice {
    const char* value;
    const char* text;
};
// The order here is the order of the menu: audioSourceIndex() and audioSourceTexts() both follow
// it, so values and texts must stay paired. The value is what the settings store; the text holds
// both languages for L10n to choose from.
constexpr std::array kSources{
    SourceChoice{"mic", "麦克风 / Microphone"},
    SourceChoice{"system", "系统声音 / System audio"},
    SourceChoice{"both", "麦克风 + 系统声音 / Microphone + system audio"},
};

} // namespace

StartEvent::StartEvent(QObject* parent) : QObject(parent) {}

StartEvent::~StartEvent() = default;

Engine* StartEvent::engine() const {
    return engine_;
}

void StartEvent::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->readiness().readiness(), &Readiness::changed, this,
            &StartEvent::startEnabledChanged);
    connect(engine, &Engine::eventActiveChanged, this, &StartEvent::startEnabledChanged);
    connect(&engine->session(), &SessionControl::lastEventSummaryChanged, this,
            &StartEvent::lastSummaryChanged);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        meetings_.retranslate();
        // The calendar line holds a finished sentence in the old language and has to be built
        // again; the texts announced below are composed when read, so a signal is enough.
        updateCalendar();
        emit lastSummaryChanged();
        emit textsChanged();
    });
    connect(engine->services().settings.get(), &Settings::changed, this,
            &StartEvent::settingChanged);
    // The controller may have no calendar; the picker then stays on row 0 and the meeting list
    // stays empty.
    if (CalendarContext* calendar = engine->services().calendar.get()) {
        connect(calendar, &CalendarContext::meetingsChanged, this, &StartEvent::updateCalendar);
        connect(calendar, &CalendarContext::pickedIDChanged, this, &StartEvent::updateCalendar);
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    refreshCalendar();
                }
            });
    connect(&engine->importer(), &ImportPipeline::changed, this, &StartEvent::importChanged);
    emit engineChanged();
    // What the view read before the engine came is read again: a summary the launch left (a
    // recovered or kept-aside session) and the stored options would not show otherwise.
    emit startEnabledChanged();
    emit lastSummaryChanged();
    emit optionsChanged();
    emit textsChanged();
    emit importChanged();
    updateCalendar();
}

void StartEvent::setFixedProject(const QString& project) {
    if (project == fixedProject_) {
        return;
    }
    fixedProject_ = project;
    emit fixedProjectChanged();
    // An empty project disables the start button, so a new project can switch it either way.
    emit startEnabledChanged();
}

bool StartEvent::startEnabled() const {
    // All conditions must hold together: a controller, a project, no start under way, a checklist
    // that allows starting and no session already active.
    return engine_ && !fixedProject_.isEmpty() && !starting() &&
           engine_->readiness().readiness().canStart() && !engine_->eventActive();
}

QString StartEvent::lastSummary() const {
    if (!engine_) {
        return {};
    }
    return engine_->session().lastEventSummaryText();
}

QString StartEvent::audioSource() const {
    return engine_ ? engine_->services().settings->string(kAudioSource, QStringLiteral("mic"))
                   : QStringLiteral("mic");
}

QStringList StartEvent::audioSourceValues() {
    QStringList values;
    for (const SourceChoice& choice : kSources) {
        values << QString::fromLatin1(choice.value);
    }
    return values;
}

void StartEvent::setAudioSource(const QString& source) {
    // A value outside kSources is refused, so this setter cannot store a source the menu does not
    // list.
    if (!engine_ || source == audioSource() || !audioSourceValues().contains(source)) {
        return;
    }
    engine_->services().settings->setValue(kAudioSource, source);
    // With capture live, audio is started again for the new source; the setting is written first
    // so that it is already in place by then. No signal is emitted here, since the settings' own
    // change signal leads to optionsChanged.
    if (engine_->audio().anyCaptureLive()) {
        engine_->audio().startAudio();
    }
}

int StartEvent::audioSourceIndex() const {
    // Gives -1 when the stored source is none of the listed values, which leaves no menu entry
    // selected.
    return static_cast<int>(audioSourceValues().indexOf(audioSource()));
}

QStringList StartEvent::audioSourceTexts() const {
    QStringList texts;
    for (const SourceChoice& choice : kSources) {
        texts << L10n::text(QString::fromUtf8(choice.text));
    }
    return texts;
}

bool StartEvent::keepRecording() const {
    return engine_ && engine_->services().settings->boolean(kKeepRecording, false);
}

void StartEvent::setKeepRecording(bool on) {
    if (engine_ && on != keepRecording()) {
        engine_->services().settings->setValue(kKeepRecording, on);
    }
}

bool StartEvent::recordLocation() const {
    // On unless the user turned it off, also before the controller is set, whereas keepRecording()
    // starts out off.
    return !engine_ || engine_->services().settings->boolean(kRecordLocation, true);
}

void StartEvent::setRecordLocation(bool on) {
    if (engine_ && on != recordLocation()) {
        engine_->services().settings->setValue(kRecordLocation, on);
    }
}

void StartEvent::settingChanged(const QString& key) {
    if (key == kAudioSource || key == kKeepRecording || key == kRecordLocation) {
        emit optionsChanged();
    } else if (key == kCalendarNaming) {
        // The line follows the switch at once with the meetings already known; the refresh then
        // asks the calendar for current ones.
        updateCalendar();
        refreshCalendar();
    }
}

// Row 0 stands for the automatic choice, so meetings are shifted by one: picking the second of
// three gives index 1 and row 2. A picked id that is no longer in the list also gives 0.
int StartEvent::pickedRow() const {
    const CalendarContext* calendar = engine_ ? engine_->services().calendar.get() : nullptr;
    if (!calendar || !calendar->pickedID()) {
        return 0;
    }
    const auto& meetings = calendar->meetings();
    const auto found = std::ranges::find(meetings, *calendar->pickedID(), &CalendarMeeting::id);
    return found == meetings.end() ? 0 : static_cast<int>(found - meetings.begin()) + 1;
}

QString StartEvent::pickedTitle() const {
    const int row = pickedRow();
    if (row == 0) {
        return L10n::text(QStringLiteral("自动判断 / Work it out"));
    }
    // A row above 0 implies that the controller and its calendar exist, as pickedRow() returns 0
    // without them.
    return meetingMenuTitle(engine_->services().calendar->meetings()[row - 1], QLocale());
}

QString StartEvent::pickHint() const {
    const CalendarContext* calendar = engine_ ? engine_->services().calendar.get() : nullptr;
    if (!calendar || !calendar->needsPick()) {
        return {};
    }
    return L10n::pair(QStringLiteral("%@ 个日程，按在场的人判断"),
                      QStringLiteral("%@ events; the people heard decide"),
                      {QString::number(calendar->meetings().size())});
}

void StartEvent::pick(int row) {
    CalendarContext* calendar = engine_ ? engine_->services().calendar.get() : nullptr;
    // The upper bound is included because of the extra first row: with three meetings, rows 0 to 3
    // are valid.
    if (!calendar || row < 0 || row > static_cast<int>(calendar->meetings().size())) {
        return;
    }
    // The meeting's id is kept rather than its row, so the pick still points to the same meeting
    // when the list changes order.
    calendar->setPickedID(row == 0 ? std::nullopt
                                   : std::optional(calendar->meetings()[row - 1].id));
}

bool StartEvent::importing() const {
    return engine_ && engine_->importer().stage().busy();
}

QString StartEvent::importStatus() const {
    if (!engine_) {
        return {};
    }
    const ImportPipeline& importer = engine_->importer();
    // A duration of 0 would divide by zero and counts as no progress. The clamp keeps the fraction
    // within range if recognition reports a position past the end: 45 of 60 seconds gives 0.75, 63
    // of 60 gives 1.
    const double fraction = importer.duration() > 0
                                ? std::clamp(importer.recognized() / importer.duration(), 0.0, 1.0)
                                : 0.0;
    return importStatusText(importer.stage(), importer.fileName(), fraction);
}

QStringList StartEvent::importFilters() const {
    QStringList patterns;
    for (const MediaDecoder::ImportableType& type : MediaDecoder::importableTypes()) {
        for (const QString& suffix : type.suffixes) {
            const QString pattern = QStringLiteral("*.") + suffix;
            // Several types may share a suffix; each pattern goes in once.
            if (!patterns.contains(pattern)) {
                patterns << pattern;
            }
        }
    }
    // Builds a Qt file dialog filter, a name followed by space-separated patterns in parentheses.
    // The suffixes mp3 and wav would give "Recordings and videos (*.mp3 *.wav)".
    return {L10n::text(QStringLiteral("录音或视频 / Recordings and videos")) +
            QStringLiteral(" (") + patterns.join(u' ') + u')'};
}

void StartEvent::importFile(const QUrl& file) {
    // Other URLs are ignored, because the importer is given a path on disk. The call's result is
    // dropped here; the view learns of progress from importChanged.
    if (engine_ && file.isLocalFile()) {
        (void)engine_->importer().prepare(file.toLocalFile(), false);
    }
}

void StartEvent::showImport() {
    if (engine_) {
        engine_->importer().setPresented(true);
    }
}

QString StartEvent::importStatusText(const ImportPipeline::Stage& stage, const QString& fileName,
                                     double fraction) {
    using Kind = ImportPipeline::Stage::Kind;
    const QStringList name{fileName};
    switch (stage.kind) {
    case Kind::idle:
        return {};
    case Kind::probing:
        return L10n::pair(QStringLiteral("正在读取「%@」…"), QStringLiteral("Reading \"%@\"…"),
                          name);
    case Kind::transcribing:
        // The second %@ takes the number and the last % is the percent sign itself. The cast cuts
        // off decimals, so 0.999 shows as 99% and 100% waits for the full fraction.
        return L10n::pair(QStringLiteral("正在转写「%@」 %@%"),
                          QStringLiteral("Transcribing \"%@\" %@%"),
                          {fileName, QString::number(static_cast<int>(fraction * 100))});
    case Kind::translating:
        return L10n::pair(QStringLiteral("正在翻译「%@」…"), QStringLiteral("Translating \"%@\"…"),
                          name);
    case Kind::notes:
        return L10n::pair(QStringLiteral("正在为「%@」写笔记…"),
                          QStringLiteral("Writing notes for \"%@\"…"), name);
    case Kind::qa:
        return L10n::pair(QStringLiteral("正在整理「%@」的问答…"),
                          QStringLiteral("Collecting the Q&A of \"%@\"…"), name);
    case Kind::saving:
        return L10n::pair(QStringLiteral("正在保存「%@」…"), QStringLiteral("Saving \"%@\"…"),
                          name);
    case Kind::done:
        return L10n::pair(QStringLiteral("「%@」已导入"), QStringLiteral("\"%@\" imported"), name);
    case Kind::cancelled:
        return L10n::pair(QStringLiteral("「%@」的导入已取消"),
                          QStringLiteral("The import of \"%@\" was cancelled"), name);
    case Kind::failed:
        if (stage.kept) {
            // Not failed: the sheet tells why it waits.
            return L10n::pair(QStringLiteral("「%@」的导入已保留，有空间后自动保存"),
                              QStringLiteral("The import of \"%@\" is kept and saved once there "
                                             "is room"),
                              name);
        }
        return L10n::pair(QStringLiteral("「%@」导入失败：%@"),
                          QStringLiteral("The import of \"%@\" failed: %@"),
                          {fileName, stage.message.text()});
    }
    return {};
}

void StartEvent::start() {
    // Checked again here, so a call that arrives while a start is under way or a session is active
    // does nothing, whatever the button showed.
    if (!startEnabled()) {
        return;
    }
    // Project and location option are copied now; changing either on the form while the session is
    // starting does not affect this start.
    start_ = MainTask::start(
        [self = QPointer(this), engine = engine_, project = fixedProject_,
         location = recordLocation()](auto) { return runStart(self, engine, project, location); });
    emit startEnabledChanged();
}

// Static, with its parameters by value: they live in the coroutine's frame, so they stay valid
// across the await even if this object goes away. The two QPointers become null when their objects
// are destroyed and are tested after the await.
QCoro::Task<> StartEvent::runStart(QPointer<StartEvent> self, QPointer<Engine> engine,
                                   QString project, bool recordLocation) {
    const bool started = co_await engine->startSession(project, recordLocation);
    if (!self) {
        co_return;
    }
    // The task is still running while it returns; the button follows once it has ended.
    QMetaObject::invokeMethod(self.data(), &StartEvent::startEnabledChanged, Qt::QueuedConnection);
    // A failed start leaves the stored last project as it was and does not emit started(). On
    // success the project is stored before listeners hear of it.
    if (started && engine) {
        engine->services().settings->setValue(kLastProject, project);
        emit self->started();
    }
}

void StartEvent::appeared() {
    if (!engine_) {
        return;
    }
    engine_->knowledge().refreshKnowledgeBase();
    refreshCalendar();
}

void StartEvent::refreshCalendar() {
    if (!engine_ || !engine_->services().calendar) {
        return;
    }
    // A newer request replaces one still running, as when the window appears and the application
    // comes forward together.
    calendarRefresh_.cancel();
    calendarRefresh_ = MainTask::start(
        [calendar = engine_->services().calendar](auto) { return calendar->refresh(); });
}

void StartEvent::updateCalendar() {
    const CalendarContext* calendar = engine_ ? engine_->services().calendar.get() : nullptr;
    const bool naming = engine_ && engine_->services().settings->boolean(kCalendarNaming, false);
    std::vector<CalendarMeeting> listed =
        calendar ? calendar->meetings() : std::vector<CalendarMeeting>{};
    // The line is worked out before the list is moved into the rows; afterwards `listed` can no
    // longer be relied on. Without a controller or calendar both come out empty.
    line_ = lineOf(naming, listed, calendar ? calendar->chosenMeeting() : std::nullopt);
    meetings_.replaceAll(std::move(listed), [](const CalendarMeeting& m) { return m.id; });
    emit calendarChanged();
}

QString StartEvent::meetingTitle(const CalendarMeeting& meeting) {
    return meeting.title.isEmpty()
               ? L10n::pair(QStringLiteral("（无标题日程）"), QStringLiteral("(untitled event)"))
               : meeting.title;
}

QString StartEvent::meetingMenuTitle(const CalendarMeeting& meeting, const QLocale& locale) {
    // The cast brings the start to the millisecond precision that fromStdTimePoint takes. The time
    // is then shown in the local zone: a meeting "Review" at 14:30 with one attendee reads "Review
    // · 14:30 · 1 person" in a 24-hour locale.
    const QDateTime start = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(meeting.start));
    return meetingTitle(meeting) + QStringLiteral(" · ") +
           locale.toString(start.toLocalTime().time(), QLocale::ShortFormat) +
           QStringLiteral(" · ") +
           L10n::pair(QStringLiteral("%@ 人"),
                      meeting.attendees.size() == 1 ? QStringLiteral("%@ person")
                                                    : QStringLiteral("%@ people"),
                      {QString::number(meeting.attendees.size())});
}

StartEvent::Line StartEvent::lineOf(bool calendarNaming,
                                    const std::vector<CalendarMeeting>& meetings,
                                    const std::optional<CalendarMeeting>& chosen) {
    if (!calendarNaming) {
        return {};
    }
    // More than one meeting shows the picker even when one is already chosen. With a single
    // meeting, the label appears if it is the chosen one, and otherwise the line stays empty.
    if (meetings.size() > 1) {
        return {QStringLiteral("picker"), QString()};
    }
    if (!chosen) {
        return {};
    }
    const QString title =
        chosen->title.isEmpty() ? L10n::text(QStringLiteral("无标题 / untitled")) : chosen->title;
    return {QStringLiteral("label"),
            L10n::pair(QStringLiteral("日程「%@」将用作会议名"),
                       QStringLiteral("The event \"%@\" will name the session"), {title})};
}

} // namespace corvela
