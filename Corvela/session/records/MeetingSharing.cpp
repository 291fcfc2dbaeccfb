/*
 * Turns a saved meeting into one package file and takes such a package back into a project. Both
 * directions collect paths and names on the main thread, do the file work in a blocking task that
 * sees only copied values, and return to the main thread to log and report. The sender's project
 * is left out on packing, and the receiver's target project is put in on arrival. Taking in
 * unpacks to a temporary folder, settles a free name, places the companions and writes the record
 * document last. The knowledge base is then reindexed and refreshed, in that order, before the new
 * record is looked up.
 */
#include "session/records/MeetingSharing.h"

#include "async/CoreAwait.h"
#include "languages/Wording.h"
#include "records/MeetingPackage.h"
#include "records/RecordFiles.h"
#include "records/RecordSections.h"
#include "records/RecordWriter.h"
#include "runtime/Runtime.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace corvela {

namespace {

namespace fs = std::filesystem;

// Marks the packages made here in the temporary folder; the clean-up before the next share finds
// them by this prefix.
const QString kShare = QStringLiteral("share-");

fs::path pathOf(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// The file's text without its project lines, as UTF-8; an unreadable file gives nothing.
QByteArray sharedText(const QString& path) {
    // With (?m) the ^ matches at the start of a line, so the project line is found wherever it
    // stands, and the \n in the pattern takes its line break along and leaves no blank line.
    static const QRegularExpression projectLine(QStringLiteral("(?m)^- 项目 / Project: .*\\n"));
    QFile file(path);
    QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    return text.remove(projectLine).toUtf8();
}

// `texts` counts the document and its text companions but not the recording: a document with both
// transcripts gives 3, whether or not `recording` is true.
struct Packed {
    QString package;
    int texts = 0;
    bool recording = false;
};

std::expected<Packed, QString> packRecord(const QString& root, const QString& project,
                                          const QString& name, const QString& temporary,
                                          const QDateTime& now) {
    const bool isMarkdown = name.endsWith(QLatin1String(".md"));
    // "Standup.md" gives "Standup", the stem the companions share. A name without .md is used
    // whole, so "notes.txt" is packed as "notes.txt.md" and has no companions looked up.
    const QString base = isMarkdown ? name.chopped(3) : name;
    const auto files = RecordFiles::locate(root, project, name);
    if (!files) {
        return std::unexpected(files.error());
    }
    // The document goes in unconditionally, while the transcripts and the recording join only if
    // they are there.
    std::vector<std::pair<QString, QByteArray>> parts{
        {base + QStringLiteral(".md"), sharedText(files->document)}};
    std::optional<QString> recording;
    if (isMarkdown) {
        if (QFileInfo::exists(files->transcript)) {
            parts.emplace_back(base + QStringLiteral(" 转写.md"), sharedText(files->transcript));
        }
        QFile json(files->json);
        if (json.open(QIODevice::ReadOnly)) {
            // Given an empty project here; takeIn() runs the same function again with the
            // receiving project's name.
            parts.emplace_back(base + QStringLiteral(" 转写.json"),
                               MeetingPackage::retargetTranscript(json.readAll(), QString()));
        }
        if (QFileInfo(files->audio).isFile()) {
            recording = files->audio;
        }
    }
    // At most one earlier package waits between two shares.
    QDir folder(temporary);
    for (const QFileInfo& old :
         folder.entryInfoList({kShare + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot)) {
        // A link to a folder counts as a folder for isDir(), so links are sent to the other
        // branch, where the link is removed and not the contents of its target.
        if (old.isDir() && !old.isSymLink()) {
            QDir(old.filePath()).removeRecursively();
        } else {
            QFile::remove(old.filePath());
        }
    }
    // A fresh UUID keeps the new package clear of an old one that could not be removed above. The
    // package returned stays in place until the next share cleans up.
    const QString place =
        temporary + u'/' + kShare + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto package = MeetingPackage::pack(base, parts, recording, place, now);
    if (!package) {
        return std::unexpected(package.error().message());
    }
    return Packed{.package = *package,
                  .texts = static_cast<int>(parts.size()),
                  .recording = recording.has_value()};
}

// Moves a file taken out of a package to its place, replacing what is there. Across file
// systems it is copied beside the target first, so the target is never half written. The
// error's text on failure.
std::optional<QString> moveInto(const QString& from, const QString& to) {
    // On one file system the rename puts the file in place in a single step, so the copy below is
    // needed only when the temporary folder lies on another one.
    std::error_code error;
    fs::rename(pathOf(from), pathOf(to), error);
    if (!error) {
        return std::nullopt;
    }
    if (error != std::errc::cross_device_link) {
        return QString::fromStdString(error.message());
    }
    // The copy sits in the target's own folder, so the rename that follows stays within one file
    // system. The source is left behind and goes with the caller's temporary folder.
    const fs::path part = pathOf(to + QStringLiteral(".part"));
    fs::copy_file(pathOf(from), part, fs::copy_options::overwrite_existing, error);
    if (!error) {
        fs::rename(part, pathOf(to), error);
    }
    if (error) {
        // A separate code, so that clearing away the partial copy does not overwrite the error to
        // be reported.
        std::error_code ignored;
        fs::remove(part, ignored);
        return QString::fromStdString(error.message());
    }
    return std::nullopt;
}

struct Received {
    QString name;
    int files = 0;
};

// Runs off the main thread and works only on its arguments. What can fail early, such as
// unpacking, the name check and the rewriting of the JSON, comes before the first file is placed
// in the project.
std::expected<Received, QString> takeIn(const QString& package, const QString& root,
                                        const QString& project, bool removePackage,
                                        const QString& temporary) {
    // The folder and what was unpacked into it are deleted when this goes out of scope, on the
    // failure returns as well.
    QTemporaryDir work(temporary + QStringLiteral("/corvela-in-XXXXXX"));
    if (!work.isValid()) {
        return std::unexpected(work.errorString());
    }
    auto unpacked =
        MeetingPackage::unpack(package, MeetingPackage::companionSuffixes(), work.path());
    if (!unpacked) {
        return std::unexpected(unpacked.error().message());
    }
    // The name comes from the package, so it is turned into a file name first and then still has
    // to pass the check of record names before it is used in a path.
    const QString wanted = RecordSections::safeFileName(unpacked->base);
    if (!RecordFiles::checkedName(wanted + QStringLiteral(".md"))) {
        return std::unexpected(
            MeetingPackage::Refusal{MeetingPackage::Refusal::Reason::unsafeName, unpacked->base}
                .message());
    }
    auto files = RecordFiles::locate(root, project, wanted + QStringLiteral(".md"));
    if (!files) {
        return std::unexpected(files.error());
    }
    // Only the record document decides the name; companions of that name are replaced.
    QString base = wanted;
    // If "Standup.md" exists, n = 2 tries "Standup (2)", and if that is taken too, "Standup (3)".
    // The number is added to `wanted`, not to the last try, so suffixes do not pile up.
    for (int n = 2; QFileInfo::exists(files->folder + u'/' + base + QStringLiteral(".md")); ++n) {
        base = wanted + QStringLiteral(" (%1)").arg(n);
    }
    // Located again because the document's path depends on the final name.
    files = RecordFiles::locate(root, project, base + QStringLiteral(".md"));
    if (!files) {
        return std::unexpected(files.error());
    }
    if (!QDir().mkpath(files->transcripts)) {
        return std::unexpected(files->transcripts +
                               QStringLiteral(": the folder could not be made"));
    }
    // The JSON is given its new project while still in the temporary folder, so a failure here
    // leaves no file of this meeting in the project.
    for (const auto& [ending, path] : unpacked->companions) {
        if (!ending.endsWith(QLatin1String(".json"))) {
            continue;
        }
        QFile json(path);
        const QByteArray bytes = json.open(QIODevice::ReadOnly) ? json.readAll() : QByteArray();
        json.close();
        if (const auto failed = RecordWriter::replaceFile(
                path, MeetingPackage::retargetTranscript(bytes, project))) {
            return std::unexpected(*failed);
        }
    }
    std::vector<QString> placed;
    // Removes the companions placed so far, so that a failure halfway does not leave them without
    // a document.
    auto undo = [&] {
        for (const QString& path : placed) {
            QFile::remove(path);
        }
    };
    for (const auto& [ending, path] : unpacked->companions) {
        const QString target = files->transcripts + u'/' + base + ending;
        if (const auto failed = moveInto(path, target)) {
            undo();
            return std::unexpected(target + QStringLiteral(": ") + *failed);
        }
        placed.push_back(target);
    }
    QString text = unpacked->text;
    // Searches for the name the package used, not the cleaned one, so the link follows both
    // changes. With "Standup" stored as "Standup (2)", "transcripts/Standup 转写.md" becomes
    // "transcripts/Standup (2) 转写.md".
    text.replace(QStringLiteral("transcripts/") + unpacked->base + QStringLiteral(" 转写.md"),
                 QStringLiteral("transcripts/") + base + QStringLiteral(" 转写.md"));
    // The document comes last: once the record is there, its companions are in place too.
    if (const auto failed = RecordWriter::replaceFile(files->document, text.toUtf8())) {
        undo();
        return std::unexpected(files->document + QStringLiteral(": ") + *failed);
    }
    // Deleted only after the meeting is stored, so a failed attempt leaves the package to be
    // opened again.
    if (removePackage) {
        QFile::remove(package);
    }
    // The added one is the document itself: three companions give 4 files.
    return Received{.name = base + QStringLiteral(".md"),
                    .files = static_cast<int>(unpacked->companions.size()) + 1};
}

// A result of work off the main thread, its own failure and the runtime's as one text.
template <class T>
std::expected<T, QString> flattened(std::expected<std::expected<T, QString>, pelnor::CoreError> r) {
    // The outer error means the task itself failed; the inner result, passed on unchanged, may
    // still hold the work's own error.
    if (!r) {
        return std::unexpected(errorMessage(r.error()));
    }
    return std::move(*r);
}

} // namespace

MeetingSharing::MeetingSharing(Services& services, KnowledgeControl& knowledge, Links links,
                               QObject* parent)
    : QObject(parent), services_(services), knowledge_(knowledge), links_(std::move(links)) {}

QCoro::Task<std::expected<QString, QString>>
MeetingSharing::packMeeting(QPointer<MeetingSharing> self, pelnor::KbFile record) {
    if (!self) {
        co_return std::unexpected(QString());
    }
    // Read here, before the task starts, because the lambda runs on another thread and must not
    // reach into `self`.
    const QString root = self->knowledge_.kbRoot();
    const QString temporary = self->services_.folders.temporary;
    const QDateTime now = QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(self->services_.clock->wall()));
    const QString project = QString::fromStdString(record.project);
    const QString name = QString::fromStdString(record.name);
    auto packed = flattened(co_await awaitCore(
        pelnor::spawn_blocking([=] { return packRecord(root, project, name, temporary, now); })));
    if (!packed) {
        co_return std::unexpected(packed.error());
    }
    // The package is already made, so it is returned even if this object has gone; just the log
    // line is skipped.
    if (self) {
        self->services_.logInfo(
            QStringLiteral("[share] packed a meeting: %1 text file(s), recording %2")
                .arg(packed->texts)
                .arg(packed->recording ? QStringLiteral("included") : QStringLiteral("none")));
    }
    co_return packed->package;
}

QCoro::Task<std::optional<pelnor::KbFile>>
MeetingSharing::openSharedMeeting(QPointer<MeetingSharing> self, QString package,
                                  bool removePackage) {
    if (!self) {
        co_return std::nullopt;
    }
    // Used only up to the first suspension. After it the control is reached through `self` again,
    // once that has been tested.
    KnowledgeControl& knowledge = self->knowledge_;
    const QString project = knowledge.targetProject();
    const std::string projectName = project.toStdString();
    // The target project may not exist yet, so it is created before a record is filed into it.
    if (std::ranges::none_of(knowledge.kbProjects(), [&](const pelnor::KbProject& known) {
            return known.name == projectName;
        })) {
        knowledge.setKbFailure(knowledge.createProject(project));
        knowledge.refreshKnowledgeBase();
    }
    const QString root = knowledge.kbRoot();
    const QString temporary = self->services_.folders.temporary;
    auto received = flattened(co_await awaitCore(pelnor::spawn_blocking(
        [=] { return takeIn(package, root, project, removePackage, temporary); })));
    if (!self) {
        co_return std::nullopt;
    }
    if (!received) {
        self->services_.logWarning(QStringLiteral("[share] the file was not taken in: ") +
                                   received.error());
        self->knowledge_.setKbStatus(Wording::pair(
            QStringLiteral("没能打开共享的会议：%@"),
            QStringLiteral("The shared meeting could not be opened: %@"), {received.error()}));
        co_return std::nullopt;
    }
    const auto kb = self->knowledge_.kb();
    // The lambda copies the handle and leaves `self` alone, which may be destroyed while the index
    // is rebuilt.
    const auto reindexed = co_await awaitCore(pelnor::spawn_blocking([kb] { kb->reindex(); }));
    if (!self) {
        co_return std::nullopt;
    }
    // The files are already stored, so a failed reindex is logged and the rest goes on.
    if (!reindexed) {
        self->services_.logWarning(QStringLiteral("[kb] reindex failed: ") +
                                   QString::fromStdString(reindexed.error().message()));
    }
    self->knowledge_.refreshKnowledgeBase();
    if (self->links_.scheduleEmbedding) {
        self->links_.scheduleEmbedding();
    }
    self->services_.logInfo(QStringLiteral("[share] received a meeting into %1: %2 file(s)")
                                .arg(project)
                                .arg(received->files));
    self->knowledge_.setKbStatus(Wording::pair(QStringLiteral("已收到「%@」，存入「%@」"),
                                               QStringLiteral("Received %@, saved to %@"),
                                               {received->name.chopped(3), project}));
    // Needs the refresh above, since the record is matched by project and name in the refreshed
    // list. If it is not listed, the result is empty although the meeting was saved and the status
    // says so.
    const std::string name = received->name.toStdString();
    for (const pelnor::KbFile& file : self->knowledge_.kbFiles()) {
        if (file.project == projectName && file.name == name) {
            co_return file;
        }
    }
    co_return std::nullopt;
}

} // namespace corvela
