// Fuzz target of the record files read back from a project folder: the first byte picks the
// reader (record document, companion transcript, record JSON), the rest is the file. A record
// JSON that reads must also read back from what it writes.
#include "records/TranscriptFile.h"
#include "records/TranscriptRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::TranscriptRecord;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "record text fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::UTC);
    switch (data[0] % 3) {
    case 0: {
        const auto document = TranscriptRecord::parseRecordMarkdown(
            QString::fromUtf8(bytes), QStringLiteral("fallback"), now);
        check(!document.title.isEmpty(), "a record document without a title");
        check(document.start.isValid() && document.end.isValid(), "a record time is invalid");
        break;
    }
    case 1: {
        const QString text = QString::fromUtf8(bytes);
        const auto lines = corvela::TranscriptFile::parse(text, now);
        for (const auto& line : lines) {
            check(line.t >= 0, "a transcript line before its start");
        }
        (void)corvela::TranscriptFile::textLines(text);
        break;
    }
    default: {
        const auto record = TranscriptRecord::fromJson(bytes);
        if (record) {
            check(TranscriptRecord::fromJson(record->toJson()).has_value(),
                  "a written record JSON does not read back");
        }
        break;
    }
    }
    return 0;
}
