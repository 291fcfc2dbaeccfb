// Fuzz target of what the knowledge screens read from outside: the first byte picks the
// reader, the rest is its input. 0: the linked folders' setting (a damaged or hand-edited
// settings file); links that decode must read back from what they write. 1: a record on disk whose
// notes are being written again, read by the notes preview.
#include "knowledge/KbFolders.h"
#include "knowledge/NotesPreview.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::KbFolders;
using corvela::NotesPreview;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "knowledge files fuzz: %s\n", what);
        std::abort();
    }
}

void links(const QByteArray& bytes) {
    const std::vector<KbFolders::Link> decoded = KbFolders::decodeLinks(bytes);
    if (decoded.empty()) {
        return;
    }
    // Once written (texts that are no valid UTF-16 are written with replacement characters),
    // links read back as they are.
    const QByteArray written = KbFolders::encodeLinks(decoded);
    const std::vector<KbFolders::Link> again = KbFolders::decodeLinks(written);
    check(again.size() == decoded.size(), "written links do not read back");
    check(KbFolders::decodeLinks(KbFolders::encodeLinks(again)) == again,
          "links change when they are written and read back");
}

void notesPreview(const QString& record) {
    const QString header = NotesPreview::header(record);
    check(record.startsWith(header), "the header is not the record's beginning");
    const QString qa = NotesPreview::qaSection(record);
    check(qa.isEmpty() || record.contains(qa), "the Q&A section is not the record's");
    const QString notes = QStringLiteral("- a note\n");
    const QString preview = NotesPreview::preview(header, notes, qa);
    check(preview.contains(notes), "the preview lost the notes");
    check(NotesPreview::notesLength(record) >= 0 && NotesPreview::qaItems(record) >= 0,
          "a negative count");
    (void)NotesPreview::hasTranscriptSection(record);
    check(NotesPreview::companionTranscript(record).startsWith(QStringLiteral("transcripts/")),
          "a companion outside the transcripts");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    if (data[0] % 2 == 0) {
        links(bytes);
    } else {
        notesPreview(QString::fromUtf8(bytes));
    }
    return 0;
}
