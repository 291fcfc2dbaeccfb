// Fuzz target of the files the controller reads back from the knowledge base, which a user,
// a sync client or a crash may have left in any state: the first byte picks the reader, the
// rest is the file. 0: a project's speaker names; 1: the journal of a record move; 2: the
// journal of a move into or out of Recently deleted; 3: the folder indexer's summaries.
// Whatever they hold, nothing they name reaches outside the knowledge base, and what reads
// back from what it writes stays the same.
#include "session/knowledge/FolderSummaries.h"
#include "session/records/RecordMoveControl.h"
#include "session/records/TrashControl.h"
#include "session/speakers/VoiceControl.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace corvela;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "session files fuzz: %s\n", what);
        std::abort();
    }
}

// A path below `root` that stays there as it is written: no "..", ".", empty or absolute
// part.
bool below(const QString& root, const QString& path) {
    const QString joined = root + u'/' + path;
    return !path.isEmpty() && QDir::cleanPath(joined) == joined;
}

void speakerNames(const QByteArray& bytes) {
    const QStringList names = VoiceControl::decodeSpeakerNames(bytes);
    if (names.isEmpty()) {
        return;
    }
    check(VoiceControl::decodeSpeakerNames(
              QJsonDocument(QJsonArray::fromStringList(names)).toJson()) == names,
          "speaker names change when they are written and read back");
}

void moveJournal(const QByteArray& bytes) {
    const auto journal = RecordMoveControl::decodeJournal(bytes);
    if (!journal) {
        return;
    }
    const QString root = QStringLiteral("/kb");
    check(below(root, journal->project), "a journal's project outside the root");
    check(journal->kind == u"rename" || below(root, journal->target),
          "a journal's target project outside the root");
    const QString project = root + u'/' + journal->project;
    check(below(project, journal->name) && below(project, journal->newName),
          "a journal's record outside its project");
    for (const auto& step : journal->companions) {
        check(below(root, step.from) && below(root, step.to),
              "a journal's companion outside the root");
    }
    const auto again = RecordMoveControl::decodeJournal(RecordMoveControl::encodeJournal(*journal));
    check(again &&
              RecordMoveControl::decodeJournal(RecordMoveControl::encodeJournal(*again)) == again,
          "a journal changes when it is written and read back");
}

// A knowledge base with a link in it to a folder outside.
struct Place {
    QTemporaryDir dir;
    QString root;
    QString outside;

    Place() {
        check(dir.isValid(), "no temporary folder");
        root = QDir(dir.path()).canonicalPath() + QStringLiteral("/kb");
        outside = QDir(dir.path()).canonicalPath() + QStringLiteral("/outside");
        check(QDir().mkpath(root + QStringLiteral("/.trash/1-a")) && QDir().mkpath(outside) &&
                  QFile::link(outside, root + QStringLiteral("/escape")),
              "cannot make the knowledge base");
    }
};

void trashJournal(const QByteArray& bytes) {
    static const Place place;
    for (const auto& undo : TrashControl::journalUndos(place.root, bytes)) {
        for (const QString& path : {undo.from, undo.to}) {
            check(path.startsWith(place.root + u'/') && QDir::cleanPath(path) == path,
                  "an undo outside the root");
            check(path != place.root + QStringLiteral("/escape") &&
                      !path.startsWith(place.root + QStringLiteral("/escape/")),
                  "an undo through a link out of the root");
        }
    }
}

void summaries(const QByteArray& bytes) {
    const FolderSummaries::Entries entries = FolderSummaries::decode(bytes);
    for (const auto& [name, entry] : entries) {
        check(entry.size >= 0, "a summary of a negative size");
    }
    const FolderSummaries::Entries again =
        FolderSummaries::decode(FolderSummaries::encode(entries));
    check(FolderSummaries::decode(FolderSummaries::encode(again)) == again,
          "summaries change when they are written and read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    switch (data[0] % 4) {
    case 0:
        speakerNames(bytes);
        break;
    case 1:
        moveJournal(bytes);
        break;
    case 2:
        trashJournal(bytes);
        break;
    default:
        summaries(bytes);
        break;
    }
    return 0;
}
