/*
 * Moves a record between projects or renames it, keeping the document, its companion files, its
 * links and its pin together. Both operations check names and free targets first, then write a
 * journal where several files are involved, change the document, move the companions and remove
 * the journal at the end. A step that fails on the way is undone and reported. If the program
 * stops in between, the journal is still there, and finishInterruptedMove decides by the new
 * document's existence whether to complete the work or put the companions back.
 */
#include "session/records/RecordMoveControl.h"

#include "kb/KnowledgeBase.h"
#include "languages/Wording.h"
#include "records/RecordFiles.h"
#include "records/RecordSections.h"
#include "records/RecordWriter.h"
#include "records/SavedRecord.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/records/RecordsControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>

namespace corvela {

namespace {

// The position matters: holdMovedRecords takes entry 1 as the JSON ending, so the order cannot be
// changed here alone.
const std::array<QString, 3>& companionEndings() {
    static const std::array<QString, 3> endings{
        QStringLiteral(" 转写.md"), QStringLiteral(" 转写.json"), QStringLiteral(" 录音.m4a")};
    return endings;
}

// A path inside the root whose every part is one valid name.
std::expected<QString, QString> checkedPath(const QString& path) {
    // The name is split at each slash, so "sub/Plan.md" is checked as "sub" and "Plan.md"; a
    // doubled or leading slash gives an empty part that is checked as well.
    for (const QString& part : path.split(u'/')) {
        if (const auto checked = RecordFiles::checkedName(part); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return path;
}

// exists() follows a link and says no when its destination is missing. Asking for the link itself
// makes such a name count as taken.
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

RecordMoveControl::RecordMoveControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

// Returns the stamp with its closing space: four, two and two digits joined by hyphens, a space,
// four digits, a space, 16 characters in all. Only the shape is tested, not whether the digits
// make a real date. Callers can therefore put it directly before a title or cut it off by its
// length.
QString RecordMoveControl::recordStampPrefix(const QString& name) {
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    const auto match = stamp.match(name);
    return match.hasMatch() ? match.captured() : QString();
}

// One fixed path means one journal at a time; writing another replaces it.
QString RecordMoveControl::journalPath() const {
    return parts_.knowledge.kbRoot() + QStringLiteral("/.record-move.json");
}

// The keys must stay the same as those decodeJournal reads. Step paths are relative to the
// knowledge-base root, so the journal does not depend on where that root lies.
QByteArray RecordMoveControl::encodeJournal(const Journal& journal) {
    QJsonArray companions;
    for (const Step& step : journal.companions) {
        companions.append(QJsonObject{{"from", step.from}, {"to", step.to}});
    }
    const QJsonObject object{{"kind", journal.kind},       {"project", journal.project},
                             {"target", journal.target},   {"name", journal.name},
                             {"newName", journal.newName}, {"title", journal.title},
                             {"companions", companions}};
    return QJsonDocument(object).toJson();
}

std::optional<RecordMoveControl::Journal>
RecordMoveControl::decodeJournal(const QByteArray& bytes) {
    // Bytes that are not a JSON object end up as an empty object, so each field reads as an empty
    // string and the check of the kind below refuses the journal.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    Journal journal{.kind = object.value("kind").toString(),
                    .project = object.value("project").toString(),
                    .target = object.value("target").toString(),
                    .name = object.value("name").toString(),
                    .newName = object.value("newName").toString(),
                    .title = object.value("title").toString()};
    for (const QJsonValue& value : object.value("companions").toArray()) {
        journal.companions.push_back(
            {value.toObject().value("from").toString(), value.toObject().value("to").toString()});
    }
    // These names become paths that are renamed and removed, so they are checked again on reading.
    // A rename carries no target, which is why the target is checked for a move only.
    bool valid = (journal.kind == u"move" || journal.kind == u"rename") &&
                 RecordFiles::checkedName(journal.project) && checkedPath(journal.name) &&
                 checkedPath(journal.newName) &&
                 (journal.kind == u"rename" || RecordFiles::checkedName(journal.target));
    for (const Step& step : journal.companions) {
        valid = valid && checkedPath(step.from) && checkedPath(step.to);
    }
    if (!valid) {
        return std::nullopt;
    }
    return journal;
}

bool RecordMoveControl::writeJournal(const Journal& journal) const {
    // replaceFile returns an error text on failure, hence the negation: true means written.
    return !RecordWriter::replaceFile(journalPath(), encodeJournal(journal));
}

void RecordMoveControl::removeJournal() const {
    QFile::remove(journalPath());
}

std::optional<RecordMoveControl::Journal> RecordMoveControl::readJournal() const {
    QFile file(journalPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A journal that does not decode is logged and kept on disk, while the caller is told there is
    // none; a journal that cannot be opened gives none without a log line.
    auto journal = decodeJournal(file.readAll());
    if (!journal) {
        services_.logWarning(QStringLiteral("[kb] unreadable move journal left as it is: ") +
                             journalPath());
    }
    return journal;
}

// Lists only companions that are there, with paths relative to the root: base "Plan" from A to B
// gives "A/transcripts/Plan 转写.md" to "B/transcripts/Plan 转写.md". A record without companions
// gives an empty list.
std::vector<RecordMoveControl::Step>
RecordMoveControl::companionSteps(const QString& fromFolder, const QString& base,
                                  const QString& toFolder, const QString& newBase) const {
    std::vector<Step> steps;
    // Only a record at the top of its project has companions.
    if (base.contains(u'/')) {
        return steps;
    }
    const QString root = parts_.knowledge.kbRoot();
    for (const QString& ending : companionEndings()) {
        const QString from = fromFolder + QStringLiteral("/transcripts/") + base + ending;
        if (present(root + u'/' + from)) {
            steps.push_back({from, toFolder + QStringLiteral("/transcripts/") + newBase + ending});
        }
    }
    return steps;
}

// The locks go by the JSON's old path, the same key the edits use, so an edit and a move of one
// record exclude each other. Without a JSON among the steps nothing is locked.
std::vector<RecordLock> RecordMoveControl::holdMovedRecords(const std::vector<Step>& steps) const {
    std::vector<RecordLock> held;
    for (const Step& step : steps) {
        if (step.from.endsWith(companionEndings()[1])) {
            held.emplace_back(parts_.knowledge.kbRoot() + u'/' + step.from);
        }
    }
    return held;
}

// All or nothing: the first step that fails sends the earlier ones back and its path is returned
// in the error text. The locks last until the return, so they cover the way back too.
std::optional<QString> RecordMoveControl::moveCompanions(const std::vector<Step>& steps) const {
    const QString root = parts_.knowledge.kbRoot();
    const std::vector<RecordLock> held = holdMovedRecords(steps);
    std::vector<Step> moved;
    for (const Step& step : steps) {
        const QString to = root + u'/' + step.to;
        if (present(to) || !QDir().mkpath(QFileInfo(to).absolutePath()) ||
            !QFile::rename(root + u'/' + step.from, to)) {
            putBack(moved);
            return QStringLiteral("the file could not be moved / 文件无法移动: ") + step.from;
        }
        moved.push_back(step);
    }
    return std::nullopt;
}

// Moves a file back only when it is at the new place and missing from the old one. Steps that did
// not run are thereby skipped, and finishInterruptedMove can pass the full list without knowing
// how far the move got.
void RecordMoveControl::putBack(const std::vector<Step>& steps) const {
    const QString root = parts_.knowledge.kbRoot();
    for (const Step& step : steps) {
        const QString from = root + u'/' + step.from;
        const QString to = root + u'/' + step.to;
        if (present(to) && !present(from)) {
            QFile::rename(to, from);
        }
    }
}

void RecordMoveControl::retitleJson(const QString& path, const QString& title) const {
    // By now the JSON lies under its new name, so this takes the lock for the new path, not the
    // one moveCompanions held.
    const RecordLock held(path);
    auto record = SavedRecord::readJson(path);
    if (!record) {
        return;
    }
    record->title = title;
    // The title is a convenience of the JSON: a failure leaves the old one.
    (void)RecordWriter::replaceFile(path, record->toJson());
}

void RecordMoveControl::refused(const QString& newName) {
    parts_.knowledge.setKbStatus(Wording::pair(QStringLiteral("已有同名记录：%@"),
                                               QStringLiteral("A record with this name exists: %@"),
                                               {newName}));
}

// Does nothing when the pin functions are not set or the record is not pinned. The old pin is
// taken off before the new one is set, as the record has a different key afterwards.
void RecordMoveControl::carryPin(const QString& project, const QString& name,
                                 const QString& newProject, const QString& newName) const {
    if (pins_.isPinned && pins_.setPinned && pins_.isPinned(project + u'/' + name)) {
        pins_.setPinned(project, name, false);
        pins_.setPinned(newProject, newName, true);
    }
}

void RecordMoveControl::moveFileToProject(const QString& name, const QString& source,
                                          const QString& target) {
    if (source == target) {
        return;
    }
    KnowledgeControl& knowledge = parts_.knowledge;
    // The chain stops at the first refusal and carries its error. Projects must be one valid name
    // each, while the record may lie in a subfolder.
    const auto checked =
        RecordFiles::checkedName(source)
            .and_then([&](const QString&) { return RecordFiles::checkedName(target); })
            .and_then([&](const QString&) { return checkedPath(name); });
    if (!checked) {
        knowledge.setKbFailure(checked.error());
        knowledge.refreshKnowledgeBase();
        return;
    }
    const QString root = knowledge.kbRoot();
    const QString base = RecordFiles::stem(name);
    const std::vector<Step> companions = companionSteps(source, base, target, base);
    // Taken companion names are found before anything has moved, so this refusal needs no undoing.
    for (const Step& step : companions) {
        if (present(root + u'/' + step.to)) {
            refused(name);
            return;
        }
    }
    const Journal journal{.kind = QStringLiteral("move"),
                          .project = source,
                          .target = target,
                          .name = name,
                          .newName = name,
                          .companions = companions};
    // A document without companions moves in one call and cannot be parted from anything, so it
    // gets no journal. Otherwise the journal must be on disk before the document moves, or an
    // interruption would leave nothing to resume from.
    if (!companions.empty() && !writeJournal(journal)) {
        knowledge.setKbFailure(QStringLiteral("the move could not be prepared / 无法准备移动: ") +
                               journalPath());
        return;
    }
    const auto& kb = knowledge.kb();
    if (auto moved = kb->move_file(name.toStdString(), source.toStdString(), target.toStdString());
        !moved) {
        removeJournal();
        knowledge.setKbStatus(errorWording(moved.error()));
        knowledge.refreshKnowledgeBase();
        return;
    }
    knowledge.setKbStatus(std::nullopt);
    // moveCompanions has already put back its own files when it fails, which leaves only the
    // document to return.
    if (const auto failed = moveCompanions(companions)) {
        // Back where it was: the record and its companions stay together.
        (void)kb->move_file(name.toStdString(), target.toStdString(), source.toStdString());
        removeJournal();
        knowledge.setKbFailure(*failed);
        knowledge.refreshKnowledgeBase();
        return;
    }
    carryPin(source, name, target, name);
    const QString document = root + u'/' + target + u'/' + name;
    const QString text = SavedRecord::readText(document);
    const QString line = QStringLiteral("- 项目 / Project: ");
    // The line feed is part of the match, so that source "Plan" does not hit a line naming "Plan
    // B".
    if (text.contains(line + source + u'\n')) {
        QString pointed = text;
        pointed.replace(line + source + u'\n', line + target + u'\n');
        (void)knowledge.saveKbDocument(pointed, document, false);
    }
    // Removed only after the project line was rewritten, so a stop before this point lets
    // finishInterruptedMove repeat that step.
    removeJournal();
    if (parts_.records.meetingFile() == name && knowledge.targetProject() == source) {
        parts_.records.setMeetingFile(std::nullopt);
    }
    emit fileMoved(source, name, target, name);
    knowledge.refreshKnowledgeBase();
    services_.logInfo(QStringLiteral("[kb] moved ") + name + QStringLiteral(": ") + source +
                      QStringLiteral(" → ") + target);
}

// Works out the new file name from the title, prepares the changed text in memory, and only then
// touches the disk. The old document stays until the new one and the companions are in place.
void RecordMoveControl::renameRecord(const QString& project, const QString& name,
                                     const QString& newTitle) {
    KnowledgeControl& knowledge = parts_.knowledge;
    const auto checked = RecordFiles::checkedName(project).and_then(
        [&](const QString&) { return checkedPath(name); });
    if (!checked) {
        knowledge.setKbFailure(checked.error());
        return;
    }
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : name.left(slash);
    const QString file = name.mid(slash + 1);
    // A dot in first place does not start an extension: ".notes" is all stem, while "v1.2.md"
    // splits into "v1.2" and "md".
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString extension = dot <= 0 ? QString() : file.mid(dot + 1);
    const QString stem = dot <= 0 ? file : file.left(dot);
    const QString base = folder.isEmpty() ? stem : folder + u'/' + stem;

    QString title = newTitle;
    // A title that repeats the record's folder, as in "sub/Budget" for a record in "sub", loses
    // that part, so the folder is not added twice below.
    if (!folder.isEmpty() && title.startsWith(folder + u'/')) {
        title = title.mid(folder.size() + 1);
    }
    title = RecordSections::collapseWhitespace(title);
    if (title.isEmpty()) {
        return;
    }
    // The old stamp is carried over unless the title brings its own, so renaming a stamped "Plan"
    // to "Budget" keeps the stamp in front.
    const QString newStem = RecordSections::safeFileName(
        recordStampPrefix(title).isEmpty() ? recordStampPrefix(stem) + title : title);
    const QString newBase = folder.isEmpty() ? newStem : folder + u'/' + newStem;
    const QString newName = extension.isEmpty() ? newBase : newBase + u'.' + extension;
    if (newName == name) {
        return;
    }
    if (const auto valid = checkedPath(newName); !valid) {
        knowledge.setKbFailure(valid.error());
        return;
    }
    const QString root = knowledge.kbRoot();
    const QString projectFolder = root + u'/' + project;
    const std::vector<Step> companions = companionSteps(project, base, project, newBase);
    if (present(projectFolder + u'/' + newName) ||
        std::ranges::any_of(companions,
                            [&](const Step& step) { return present(root + u'/' + step.to); })) {
        refused(newName);
        return;
    }

    QFile source(projectFolder + u'/' + name);
    // An unreadable document ends the rename here, before a text without its contents could be
    // stored under the new name.
    if (!source.open(QIODevice::ReadOnly)) {
        knowledge.setKbFailure(source.errorString());
        return;
    }
    QString text = QString::fromUtf8(source.readAll());
    source.close();
    // The heading and the JSON carry the title without the stamp; the file names carry it.
    const QString shownTitle = title.mid(recordStampPrefix(title).size());
    // Only a first line that is a heading is replaced; mid starts at its line feed, so the rest
    // follows unchanged. Other documents keep their first line.
    if (text.startsWith(QStringLiteral("# ")) && text.contains(u'\n')) {
        text = QStringLiteral("# ") + shownTitle + text.mid(text.indexOf(u'\n'));
    }
    // The ending is part of the match, so base "Plan" leaves a link to "Plan B 转写.md" alone.
    text.replace(QStringLiteral("transcripts/") + base + QStringLiteral(" 转写.md"),
                 QStringLiteral("transcripts/") + newBase + QStringLiteral(" 转写.md"));

    const Journal journal{.kind = QStringLiteral("rename"),
                          .project = project,
                          .name = name,
                          .newName = newName,
                          .title = shownTitle,
                          .companions = companions};
    // Written even without companions, unlike for a move: between storing the new document and
    // removing the old one both exist, and the journal tells which is to go.
    if (!writeJournal(journal)) {
        knowledge.setKbFailure(
            QStringLiteral("the rename could not be prepared / 无法准备重命名: ") + journalPath());
        return;
    }
    // The renamed document is stored before the old one goes, so that one of them is always
    // whole on disk.
    const auto& kb = knowledge.kb();
    const auto stored =
        kb->add_document_as(project.toStdString(), newName.toStdString(), text.toStdString());
    if (!stored) {
        removeJournal();
        knowledge.setKbStatus(errorWording(stored.error()));
        knowledge.refreshKnowledgeBase();
        return;
    }
    // The knowledge base reports the name it stored, and the pin, the status and the signal use
    // that one rather than the name asked for.
    const QString storedName = QString::fromStdString(*stored);
    if (const auto failed = moveCompanions(companions)) {
        // The old document has not been touched yet, so removing the new copy is enough to undo
        // the rename.
        kb->remove_file(project.toStdString(), *stored);
        removeJournal();
        knowledge.setKbFailure(*failed);
        knowledge.refreshKnowledgeBase();
        return;
    }
    if (!companions.empty()) {
        retitleJson(projectFolder + QStringLiteral("/transcripts/") + newBase +
                        QStringLiteral(" 转写.json"),
                    shownTitle);
    }
    kb->remove_file(project.toStdString(), name.toStdString());
    removeJournal();
    if (parts_.records.meetingFile() == name) {
        parts_.records.setMeetingFile(storedName);
    }
    carryPin(project, name, project, storedName);
    knowledge.setKbStatus(Wording::pair(QStringLiteral("已重命名为「%@」"),
                                        QStringLiteral("Renamed to %@"), {storedName}));
    services_.logInfo(QStringLiteral("[kb] renamed ") + name + QStringLiteral(" → ") + storedName);
    emit fileMoved(project, name, project, storedName);
    knowledge.refreshKnowledgeBase();
}

// A journal on disk means a move or rename did not reach its end. This has to run before the next
// one, whose journal would replace it. Returns false when there is no usable journal.
bool RecordMoveControl::finishInterruptedMove() {
    const auto journal = readJournal();
    if (!journal) {
        return false;
    }
    const QString root = parts_.knowledge.kbRoot();
    const bool move = journal->kind == u"move";
    const QString newFolder = root + u'/' + (move ? journal->target : journal->project);
    const QString newDocument = newFolder + u'/' + journal->newName;
    const QString oldDocument = root + u'/' + journal->project + u'/' + journal->name;
    // The document reached its new place: the rest follows it. Else the companions go back.
    const bool forward = QFileInfo::exists(newDocument);
    if (forward) {
        const std::vector<RecordLock> held = holdMovedRecords(journal->companions);
        for (const Step& step : journal->companions) {
            const QString from = root + u'/' + step.from;
            const QString to = root + u'/' + step.to;
            // Steps already done are skipped. If the transcript had moved but the JSON had not,
            // only the JSON is renamed now.
            if (present(from) && !present(to) && QDir().mkpath(QFileInfo(to).absolutePath())) {
                QFile::rename(from, to);
            }
        }
        if (move) {
            const QString text = SavedRecord::readText(newDocument);
            const QString line = QStringLiteral("- 项目 / Project: ");
            if (text.contains(line + journal->project + u'\n')) {
                QString pointed = text;
                pointed.replace(line + journal->project + u'\n', line + journal->target + u'\n');
                (void)RecordWriter::replaceFile(newDocument, pointed.toUtf8());
            }
        } else {
            for (const Step& step : journal->companions) {
                if (step.to.endsWith(QStringLiteral(" 转写.json"))) {
                    retitleJson(root + u'/' + step.to, journal->title);
                }
            }
            // Reached only when the new document exists, so the old one is a leftover copy by now.
            if (QFileInfo::exists(oldDocument)) {
                QFile::remove(oldDocument);
            }
        }
    } else {
        putBack(journal->companions);
    }
    removeJournal();
    // The files were changed directly on disk, so the knowledge base has to index them anew before
    // the views are refreshed.
    parts_.knowledge.kb()->reindex();
    parts_.knowledge.refreshKnowledgeBase();
    services_.logInfo(QStringLiteral("[kb] ") +
                      (move ? QStringLiteral("move of ") : QStringLiteral("rename of ")) +
                      journal->name + QStringLiteral(" cut off last time: ") +
                      (forward ? QStringLiteral("finished") : QStringLiteral("undone")));
    return true;
}

} // namespace corvela
