/*
 * Collects reminders in memory and turns them into one iCalendar text with libical. save() just
 * appends; commit() loads the library, builds the text through calendar(), writes it to a new
 * folder and has the desktop open the file. The list is emptied on each path through commit(), so
 * a failed export must be saved again from the start.
 */
#include "platform/reminders/IcsReminderStore.h"

#include "platform/desktop/WholeWrite.h"
#include "runtime/EngineLibrary.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>

#include <libical/ical.h>

#include <chrono>

namespace corvela {

namespace {

// libical hands out strings that the caller frees.
QByteArray takeString(char* text) {
    // QByteArray copies the characters, so the buffer can be freed before returning.
    QByteArray out(text);
    icalmemory_free_buffer(text);
    return out;
}

} // namespace

IcsReminderStore::IcsReminderStore(std::shared_ptr<UrlOpener> opener, FolderMaker newFolder,
                                   std::shared_ptr<pelnor::Clock> clock)
    : opener_(std::move(opener)), newFolder_(std::move(newFolder)), clock_(std::move(clock)) {}

bool IcsReminderStore::hasAccess() {
    return opener_->hasHandler(QStringLiteral("text/calendar"));
}

std::expected<void, QString> IcsReminderStore::save(const QString& title, const QString& notes) {
    saved_.push_back({title, notes});
    return {};
}

QByteArray IcsReminderStore::calendar() const {
    const auto now = std::chrono::system_clock::to_time_t(clock_->wall());
    icalcomponent* calendar = icalcomponent_new_vcalendar();
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Pelnor//Reminders//EN"));
    // One UTC time stamp serves the whole calendar; the 0 makes it a date with a time, not a bare
    // date.
    const icaltimetype stamp =
        icaltime_from_timet_with_zone(now, 0, icaltimezone_get_utc_timezone());
    for (const auto& reminder : saved_) {
        icalcomponent* todo = icalcomponent_new_vtodo();
        // Made anew on each call, so two calendars built from the same reminders carry different
        // UIDs.
        const QByteArray uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        icalcomponent_add_property(todo, icalproperty_new_uid(uid.constData()));
        icalcomponent_add_property(todo, icalproperty_new_dtstamp(stamp));
        icalcomponent_add_property(todo,
                                   icalproperty_new_summary(reminder.title.toUtf8().constData()));
        // Empty notes leave the DESCRIPTION property out instead of writing a blank one.
        if (!reminder.notes.isEmpty()) {
            icalcomponent_add_property(
                todo, icalproperty_new_description(reminder.notes.toUtf8().constData()));
        }
        icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        icalcomponent_add_component(calendar, todo);
    }
    QByteArray text = takeString(icalcomponent_as_ical_string_r(calendar));
    icalcomponent_free(calendar);
    return text;
}

std::expected<void, QString> IcsReminderStore::commit() {
    // A value here is the reason the library did not load. This comes before calendar(), which
    // calls libical straight away.
    if (const auto missing = pelnor::EngineLibrary::open(PELNOR_ICAL_LIBRARY)) {
        saved_.clear();
        return std::unexpected(
            QStringLiteral("日历文件库无法载入 / The calendar file library cannot be loaded: ") +
            QString::fromStdString(*missing));
    }
    // Whatever happens, the next export starts empty.
    const QByteArray text = calendar();
    // Cleared after the text is built but before the steps that can fail, so their early returns
    // leave nothing behind.
    saved_.clear();
    auto folder = newFolder_();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Put in place only once whole, so that a full disk leaves no cut-off calendar to import.
    QSaveFile file(*folder + QStringLiteral("/reminders.ics"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeWhole(file, text) ||
        !file.commit()) {
        const QString failure = file.fileName() + QStringLiteral(": ") + file.errorString();
        QDir().rmdir(*folder);
        return std::unexpected(failure);
    }
    // The file stays on disk in this case, and the message names it so that the user can open it
    // by hand.
    if (!opener_->open(QUrl::fromLocalFile(file.fileName()))) {
        return std::unexpected(
            QStringLiteral("日历程序没有打开文件 / The calendar program did not open the file: ") +
            file.fileName());
    }
    return {};
}

} // namespace corvela
