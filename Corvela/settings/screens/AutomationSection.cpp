#include "settings/screens/AutomationSection.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "recognition/CalendarContext.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QDir>

namespace corvela {

namespace {
const QString kNaming = QStringLiteral("calendarNaming");
const QString kFiles = QStringLiteral("calendarFiles");
const QString kHotkeys = QStringLiteral("hotkeys");
} // namespace

AutomationSection::AutomationSection(QObject* parent) : SettingsSection(parent) {}

AutomationSection::~AutomationSection() = default;

QString AutomationSection::title() const {
    return L10n::text(QStringLiteral("自动化 / Automation"));
}

QString AutomationSection::calendarLabel() const {
    return L10n::text(QStringLiteral(
        "用日历命名会议，与会者加入热词 / Name sessions after the calendar event, attendees as "
        "hotwords"));
}

QString AutomationSection::calendarExplanation() const {
    return L10n::text(QStringLiteral(
        "正在进行的日程给会议起名，与会者的名字在这次会议里优先识别，其中有声纹的人优先比对。同一时"
        "间有多"
        "个日程时，按听出的在场的人判断是哪一个，也可以在开始前选定。 / The event happening now "
        "titles "
        "the session, attendee names are recognised preferentially during it and the attendees "
        "with a remembered voice are compared first. With several events at one time, the people "
        "heard tell which one it is, or pick it before starting."));
}

QString AutomationSection::calendarFilesLabel() const {
    return L10n::text(QStringLiteral(
        "读取的日历（.ics 文件或存放它们的文件夹） / Calendars read (.ics files or folders "
        "holding them)"));
}

QString AutomationSection::addFileTitle() const {
    return L10n::text(QStringLiteral("添加文件… / Add file…"));
}

QString AutomationSection::addFolderTitle() const {
    return L10n::text(QStringLiteral("添加文件夹… / Add folder…"));
}

QString AutomationSection::removeTitle() const {
    return L10n::text(QStringLiteral("移除 / Remove"));
}

QString AutomationSection::hotkeysLabel() const {
    return L10n::text(QStringLiteral("全局快捷键 / Global shortcuts"));
}

QString AutomationSection::hotkeysLegend() const {
    return L10n::text(QStringLiteral(
        "Ctrl+Alt+Super+S 开始 / 结束会议 · Ctrl+Alt+Super+P 暂停 / 继续 · Ctrl+Alt+Super+O 显示 / "
        "隐藏字幕，在任何程序里都有效。 / Ctrl+Alt+Super+S start / end session · Ctrl+Alt+Super+P "
        "pause / resume · Ctrl+Alt+Super+O show / hide captions, from any app."));
}

QString AutomationSection::commandLine() const {
    return L10n::text(QStringLiteral(
        "终端和桌面快捷方式：pelnor start、end、pause、ask 开始、结束、暂停会议和提问。 / From a "
        "terminal or a desktop shortcut: pelnor start, end, pause and ask start, end and pause a "
        "session and ask a question."));
}

void AutomationSection::setCalendarNaming(bool on) {
    if (!settings() || on == calendarNaming_) {
        return;
    }
    settings()->setValue(kNaming, on);
    // Turning it off revokes nothing and keeps what was loaded; sessions read the setting.
    const std::shared_ptr<CalendarContext> calendar = engine()->services().calendar;
    if (on && calendar) {
        refresh_ = MainTask::start([calendar](auto) -> QCoro::Task<> {
            // Asks for access first where the calendar has not been granted it yet.
            co_await calendar->refresh();
        });
    }
}

void AutomationSection::setHotkeysEnabled(bool on) {
    if (settings() && on != hotkeysEnabled_) {
        settings()->setValue(kHotkeys, on);
    }
}

void AutomationSection::addCalendarFile(const QUrl& file) {
    if (!settings() || !file.isLocalFile()) {
        return;
    }
    const QString path = QDir::cleanPath(file.toLocalFile());
    QStringList files = settings()->strings(kFiles);
    if (files.contains(path)) {
        return;
    }
    files.append(path);
    settings()->setValue(kFiles, files);
}

void AutomationSection::removeCalendarFile(const QString& path) {
    if (!settings()) {
        return;
    }
    QStringList files = settings()->strings(kFiles);
    if (files.removeAll(path) > 0) {
        settings()->setValue(kFiles, files);
    }
}

void AutomationSection::attached() {
    for (const QString& key : {kNaming, kHotkeys, kFiles}) {
        settingChanged(key);
    }
}

void AutomationSection::settingChanged(const QString& key) {
    if (key == kNaming) {
        assign(this, calendarNaming_, settings()->boolean(kNaming),
               &AutomationSection::calendarNamingChanged);
    } else if (key == kHotkeys) {
        assign(this, hotkeysEnabled_, settings()->boolean(kHotkeys, true),
               &AutomationSection::hotkeysEnabledChanged);
    } else if (key == kFiles) {
        showFiles();
    }
}

void AutomationSection::showFiles() {
    std::vector<Choice> files;
    for (const QString& path : settings()->strings(kFiles)) {
        files.push_back({path, QDir::toNativeSeparators(path), true});
    }
    calendarFiles_.setChoices(std::move(files));
}

} // namespace corvela
