/*
 * Turns answers into JSON and back, and keeps a project's list of them in one file. Loading and
 * saving both get their path from filePath, which refuses places outside the permitted folder.
 * Decoding is all or nothing: one bad entry makes the whole list unreadable. Loading then yields
 * an empty list, while saving first has the unreadable file set aside, so that an empty load
 * followed by a save does not wipe out what was there.
 */
#include "asking/ProjectAnswer.h"

#include "records/RecordFiles.h"
#include "runtime/Folders.h"
#include "settings/UnreadableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimeZone>

namespace corvela {

namespace {

// This format drops milliseconds, so an answer dated 09:30:00.750 comes back as 09:30:00 and no
// longer equals the one in memory.
QString isoDate(const QDateTime& date) {
    return date.toUTC().toString(Qt::ISODate);
}

void logWarning(const pelnor::LogSink& log, const QString& line) {
    if (log) {
        log(pelnor::LogLevel::Warn, line.toStdString());
    }
}

// None when the bytes are not a list of answers that all decode.
std::optional<std::vector<ProjectAnswer>> decoded(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray()) {
        return std::nullopt;
    }
    std::vector<ProjectAnswer> answers;
    for (const QJsonValue& value : document.array()) {
        auto answer = value.isObject() ? ProjectAnswer::fromJson(value.toObject()) : std::nullopt;
        if (!answer) {
            return std::nullopt;
        }
        answers.push_back(std::move(*answer));
    }
    return answers;
}

} // namespace

QJsonObject ProjectAnswer::toJson() const {
    QJsonArray sourceList;
    for (const Source& source : sources) {
        sourceList.append(QJsonObject{
            {"project", source.project}, {"file", source.file}, {"quote", source.quote}});
    }
    QJsonObject object{{"id", id.toString(QUuid::WithoutBraces).toUpper()},
                       {"question", question},
                       {"answer", answer},
                       {"sources", sourceList},
                       {"fromKb", fromKb},
                       {"none", none},
                       {"date", isoDate(date)}};
    // The key depends on whether a failure is set, not on its text, so an empty failure text also
    // survives a save and a load.
    if (failure) {
        object.insert("failure", *failure);
    }
    return object;
}

std::optional<ProjectAnswer> ProjectAnswer::fromJson(const QJsonObject& object) {
    const auto text = [&](const char* key) { return object.value(key).isString(); };
    const auto flag = [&](const char* key) { return object.value(key).isBool(); };
    // The kinds are checked first because Qt's conversions fall back to defaults: a missing "none"
    // would otherwise read as false and a number as an empty question.
    if (!text("id") || !text("question") || !text("answer") || !object.value("sources").isArray() ||
        !flag("fromKb") || !flag("none") || !text("date")) {
        return std::nullopt;
    }
    ProjectAnswer answer;
    answer.id = QUuid::fromString(object.value("id").toString());
    answer.date = QDateTime::fromString(object.value("date").toString(), Qt::ISODate);
    // Text of the right kind can still fail to parse. An answer therefore needs a real id and a
    // valid date before it is saved; without them its entry, and with it the whole list, would not
    // decode again.
    if (answer.id.isNull() || !answer.date.isValid()) {
        return std::nullopt;
    }
    answer.question = object.value("question").toString();
    answer.answer = object.value("answer").toString();
    answer.fromKb = object.value("fromKb").toBool();
    answer.none = object.value("none").toBool();
    if (const QJsonValue failure = object.value("failure"); failure.isString()) {
        answer.failure = failure.toString();
    } else if (!failure.isUndefined()) {
        return std::nullopt;
    }
    for (const QJsonValue& value : object.value("sources").toArray()) {
        // An element that is not an object becomes an empty one here, and the check of its fields
        // then rejects it.
        const QJsonObject source = value.toObject();
        if (!source.value("project").isString() || !source.value("file").isString() ||
            !source.value("quote").isString()) {
            return std::nullopt;
        }
        answer.sources.append({source.value("project").toString(), source.value("file").toString(),
                               source.value("quote").toString()});
    }
    return answer;
}

std::optional<QString> ProjectAnswer::filePath(const QString& kbRoot, const QString& project) {
    if (!RecordFiles::checkedName(project)) {
        return std::nullopt;
    }
    // The project's folder may be a link to a folder elsewhere, which the knowledge base
    // follows for the project's documents: its answers are kept in that folder likewise.
    // Below the project's folder no step may lead out (its transcripts or the file linked
    // elsewhere), whichever it is. Checking the file alone let a first save through that no
    // load would read back.
    const QString canonicalRoot = QFileInfo(kbRoot).canonicalFilePath();
    const QString folder = kbRoot + u'/' + project;
    const QFileInfo folderInfo(folder);
    // With the root /kb and a project folder linked to /work/alpha, the base is /work/alpha: its
    // own transcripts folder passes, but one linked on to /other does not. A canonical path is
    // empty when its target does not exist, so a missing root or a dangling link gives none below.
    const QString base = folderInfo.isSymLink() ? folderInfo.canonicalFilePath() : canonicalRoot;
    if (canonicalRoot.isEmpty() || base.isEmpty()) {
        return std::nullopt;
    }
    const QString path = folder + QStringLiteral("/transcripts/asked.json");
    for (const QString& step : {folder, folder + QStringLiteral("/transcripts"), path}) {
        if (!RecordFiles::staysUnder(base, step)) {
            return std::nullopt;
        }
    }
    return path;
}

// The caller cannot tell a missing file from an undecodable one by the result; saveAll makes its
// own check before it overwrites anything.
std::vector<ProjectAnswer> ProjectAnswer::loadAll(const QString& kbRoot, const QString& project) {
    const auto path = filePath(kbRoot, project);
    if (!path) {
        return {};
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return decoded(file.readAll()).value_or(std::vector<ProjectAnswer>{});
}

void ProjectAnswer::saveAll(const QString& kbRoot, const std::vector<ProjectAnswer>& answers,
                            const QString& project, const pelnor::LogSink& log) {
    const QString failed =
        QStringLiteral("[ask] could not save the questions of ") + project + QStringLiteral(": ");
    const auto path = filePath(kbRoot, project);
    if (!path) {
        // filePath does not say why it refused, so the name is checked again to tell a bad name
        // from a path that leads out.
        const auto checked = RecordFiles::checkedName(project);
        logWarning(log,
                   failed + (checked ? QStringLiteral("its folder lies outside the knowledge base")
                                     : checked.error()));
        return;
    }
    // A file that reads as no answers still holds them: it is kept beside before anything
    // replaces or removes it.
    const auto decodes = [](const QByteArray& bytes) { return decoded(bytes).has_value(); };
    const auto kept = [&](const QString& aside) {
        logWarning(log, QStringLiteral("[ask] the questions of ") + project +
                            QStringLiteral(" could not be read, kept as ") + aside);
    };
    if (!UnreadableFile::keepBeforeWriting(*path, decodes, kept)) {
        logWarning(log, failed + QStringLiteral("the file there cannot be read nor kept aside"));
        return;
    }
    // Clearing comes after the step that keeps an unreadable file, since removal would lose its
    // content just as overwriting would.
    if (answers.empty()) {
        QFile::remove(*path);
        return;
    }
    const QString folder = kbRoot + u'/' + project + QStringLiteral("/transcripts");
    if (const auto reason = pelnor::make_folders(QFile::encodeName(folder).toStdString())) {
        logWarning(log, failed + QStringLiteral("cannot create ") + folder + QStringLiteral(": ") +
                            QString::fromStdString(*reason));
        return;
    }
    QJsonArray list;
    // The list is oldest first, so the surplus is skipped at the front: with 203 answers, first is
    // 3 and entries 3 to 202 are written. The size is compared before subtracting because the
    // unsigned difference would wrap around for a shorter list.
    const std::size_t first =
        answers.size() > static_cast<std::size_t>(kKept) ? answers.size() - kKept : 0;
    for (std::size_t i = first; i < answers.size(); ++i) {
        list.append(answers[i].toJson());
    }
    // QSaveFile writes to a temporary file and replaces the real one in commit; returning before
    // that leaves the old list in place.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) {
        logWarning(log, failed + file.errorString());
        return;
    }
    // The result of write needs no check of its own: QSaveFile remembers a write error, and commit
    // then fails.
    file.write(QJsonDocument(list).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        logWarning(log, failed + file.errorString());
    }
}

} // namespace corvela
