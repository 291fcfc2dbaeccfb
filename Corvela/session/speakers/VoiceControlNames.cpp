// VoiceControl's speaker names of a project: the recent names kept per project, the names
// offered from the calendar and the live captions.
#include "session/speakers/VoiceControl.h"

#include "library/AttendeeNames.h"
#include "session/Services.h"
#include "session/SortOrders.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/CaptionControl.h"
#include "session/speakers/VoicePaths.h"
#include "settings/Settings.h"
#include "settings/UnreadableFile.h"
#include "speakers/names/NameMatcher.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <ranges>
#include <system_error>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using voicepaths::isOneFolderName;
using voicepaths::pathOf;

// White space goes from both ends, line breaks stay.
QString trimBlanks(const QString& text) {
    // Line breaks are not blanks here and so stop the trimming: " Ana \n" becomes "Ana \n", with
    // the space before the break left in.
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from])) {
        ++from;
    }
    while (to > from && blank(text[to - 1])) {
        --to;
    }
    return text.mid(from, to - from);
}

// Nothing for a missing or undecodable file.
QStringList readNames(const fs::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    return VoiceControl::decodeSpeakerNames(in.readAll());
}

} // namespace

// All or nothing: ["Ana", 3] gives an empty list, not "Ana" alone. The result for bad bytes looks
// the same as for a valid empty array, so a caller that must tell them apart has to test the
// document itself.
QStringList VoiceControl::decodeSpeakerNames(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QStringList names;
    if (!document.isArray()) {
        return names;
    }
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            return {};
        }
        names.append(value.toString());
    }
    return names;
}

// The project becomes a path component, so a name such as ".." or "a/b" would lead out of its
// place below the root. Such a name gives no path, and callers treat that as having no names file.
std::optional<fs::path> VoiceControl::speakerNamesFile(const QString& project) const {
    if (!isOneFolderName(project)) {
        return std::nullopt;
    }
    return pathOf(knowledge_.kbRoot()) / project.toStdString() / "transcripts" / "speakers.json";
}

// Puts the name at the front of the project's list, or of the target project's when none is given.
// Failures are logged and not reported to the caller.
void VoiceControl::rememberSpeakerName(const QString& name, const std::optional<QString>& project) {
    const auto file = speakerNamesFile(project.value_or(knowledge_.targetProject()));
    if (!file) {
        services_.logWarning(QStringLiteral("[speaker] names not saved: ") +
                             QStringLiteral("the project is not one folder name"));
        return;
    }
    // A file that does not read as names still holds the project's names: it is kept beside
    // before a new list replaces it.
    const auto decodes = [](const QByteArray& bytes) {
        // Applies the same test as decodeSpeakerNames but accepts a valid empty array. The isArray
        // check is needed because any other document yields an empty array, for which all_of is
        // true.
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const QJsonArray list = document.array();
        return document.isArray() &&
               std::all_of(list.begin(), list.end(),
                           [](const QJsonValue& value) { return value.isString(); });
    };
    const auto kept = [&](const QString& aside) {
        services_.logWarning(QStringLiteral("[speaker] names file unreadable, kept as ") + aside);
    };
    if (!UnreadableFile::keepBeforeWriting(QString::fromStdString(file->string()), decodes, kept)) {
        services_.logWarning(QStringLiteral("[speaker] names not saved: ") +
                             QStringLiteral("the file there cannot be read nor kept aside"));
        return;
    }
    QStringList names = readNames(*file);
    // Removing the name before putting it in front keeps the list free of repeats and newest
    // first: Ana, Ben, Cho with Cho remembered becomes Cho, Ana, Ben. The cut to 30 therefore
    // drops the names unused for longest.
    names.removeAll(name);
    names.prepend(name);
    names = names.mid(0, 30);
    std::error_code error;
    fs::create_directories(file->parent_path(), error);
    // QSaveFile replaces the target at commit, so a failed write leaves the old list whole. The
    // conditions run in order, and commit is reached only when folder, open and write have all
    // succeeded.
    QSaveFile out(QString::fromStdString(file->string()));
    if (error || !out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(QJsonArray::fromStringList(names)).toJson()) < 0 || !out.commit()) {
        services_.logWarning(QStringLiteral("[speaker] names not saved: ") +
                             (error ? QString::fromStdString(error.message()) : out.errorString()));
    }
}

// The user's own name leads and is skipped when the file repeats it. With a project that gives no
// path, the own name is all that is returned.
QStringList VoiceControl::loadSpeakerNames(const QString& project) const {
    QStringList names;
    const QString own = trimBlanks(services_.settings->string(QStringLiteral("userName")));
    if (!own.isEmpty()) {
        names.append(own);
    }
    if (const auto file = speakerNamesFile(project)) {
        for (const QString& name : readNames(*file)) {
            if (name != own) {
                names.append(name);
            }
        }
    }
    return names;
}

// The project's names come first, in their kept order, then the library's voices by their latest
// print. A name in both keeps its earlier place.
QStringList VoiceControl::knownSpeakerNames(const std::optional<QString>& project) const {
    VoiceprintStore store(libraryFile(), services_.clock);
    store.load();
    std::vector<SortOrders::DatedKey> voices;
    for (const QString& name : store.names()) {
        Time latest{};
        for (const Voiceprint& print : store.prints()) {
            if (print.name == name) {
                latest = std::max(latest, print.created);
            }
        }
        voices.emplace_back(name, latest);
    }
    SortOrders::newestFirst(voices);
    QStringList names;
    for (const QString& name : loadSpeakerNames(project.value_or(knowledge_.targetProject()))) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    for (const QString& name : voices | std::views::keys) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

// Offers the attendees' names, each in the form already known for that person where the matcher
// finds one, otherwise as a cleaned attendee name.
QStringList VoiceControl::calendarNameOffers(const std::vector<CalendarMeeting>& meetings,
                                             const std::optional<QString>& takenId) const {
    const QStringList known = knownSpeakerNames(std::nullopt);
    std::vector<const CalendarMeeting*> ordered;
    // Two passes put the taken meeting in front and leave the others in order: a, b, c with b
    // taken gives b, a, c. Without a taken id the first pass picks nothing and the second picks
    // all.
    for (const bool taken : {true, false}) {
        for (const CalendarMeeting& meeting : meetings) {
            if ((takenId && meeting.id == *takenId) == taken) {
                ordered.push_back(&meeting);
            }
        }
    }
    QStringList offers;
    for (const CalendarMeeting* meeting : ordered) {
        // Known name to attendee, looked up the other way round.
        const QMap<QString, QString> matched =
            NameMatcher::matchAttendees(known, meeting->attendees);
        QMap<QString, QString> knownAs;
        for (auto it = matched.begin(); it != matched.end(); ++it) {
            knownAs.insert(it.value(), it.key());
        }
        for (const QString& attendee : meeting->attendees) {
            const QString name =
                knownAs.value(attendee, AttendeeNames::cleanedPersonName(attendee));
            // The first occurrence keeps its place, so names from the taken meeting stay ahead of
            // those from the others. Attendees whose cleaned name is empty are left out.
            if (!name.isEmpty() && !offers.contains(name)) {
                offers.append(name);
            }
        }
    }
    return offers;
}

// Names already given to a speaker in the live captions are taken out, so what remains can still
// be assigned.
QStringList VoiceControl::liveNameSuggestions() const {
    QStringList names = loadSpeakerNames(knowledge_.targetProject());
    for (const auto& [slot, name] : captions_.captions().speakerNames) {
        names.removeAll(name);
    }
    return names;
}

} // namespace corvela
