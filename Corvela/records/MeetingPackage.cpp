/*
 * Packs a record and its companion files into one zip archive, and takes such an archive apart
 * again. pack() writes a manifest that names the record, then the given files, and zips them
 * together with the recording. unpack() lists the archive, checks every name, finds the record
 * through the manifest or by searching, and adds up the sizes before it writes any companion to
 * disk. Errors on the way in become a Refusal, whose message() gives the text to show.
 */
#include "records/MeetingPackage.h"

#include "languages/L10n.h"
#include "languages/Utf8Decoding.h"
#include "platform/desktop/WholeWrite.h"
#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace corvela {

namespace {

using Refusal = MeetingPackage::Refusal;
using Reason = Refusal::Reason;

std::unexpected<Refusal> refuse(Reason reason, QString detail = {}) {
    return std::unexpected(Refusal{.reason = reason, .detail = std::move(detail)});
}

Reason reasonOf(ZipFile::Failure failure) {
    switch (failure) {
    case ZipFile::Failure::notAnArchive:
        return Reason::notAnArchive;
    case ZipFile::Failure::tooLarge:
        return Reason::tooLarge;
    case ZipFile::Failure::damaged:
        break;
    }
    return Reason::damaged;
}

// A failure of the archive itself keeps only its kind; any other error carries its own text along
// as the detail.
std::unexpected<Refusal> refuse(const ZipFile::WriteError& error) {
    return error.failure ? refuse(reasonOf(*error.failure))
                         : refuse(Reason::fileError, error.fileError);
}

// A name from the package, fit for one line: control characters shown as U+FFFD, long
// names cut.
QString shown(const QString& name) {
    QString line = name.left(120);
    for (QChar& ch : line) {
        if (ch.category() == QChar::Other_Control) {
            ch = QChar(0xFFFD);
        }
    }
    return line;
}

// Chooses the size limit in unpack(): endings that count as text get maxTextSize, others, such as
// the recording's, the archive reader's own maximum.
bool isText(const QString& ending) {
    return ending.endsWith(QLatin1String(".md")) || ending.endsWith(QLatin1String(".json"));
}

} // namespace

QByteArray MeetingPackage::Manifest::toJson() const {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("format"), format}, {QStringLiteral("record"), record}})
        .toJson(QJsonDocument::Compact);
}

std::optional<MeetingPackage::Manifest> MeetingPackage::Manifest::fromJson(const QByteArray& json) {
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue format = object.value(QStringLiteral("format"));
    const QJsonValue record = object.value(QStringLiteral("record"));
    // Malformed JSON also ends here: it parses to an empty object, whose missing values are
    // neither a number nor a string.
    if (!format.isDouble() || !record.isString()) {
        return std::nullopt;
    }
    return Manifest{.format = format.toInt(), .record = record.toString()};
}

QString MeetingPackage::Refusal::message() const {
    switch (reason) {
    case Reason::notAnArchive:
        return ZipFile::message(ZipFile::Failure::notAnArchive);
    case Reason::damaged:
        return ZipFile::message(ZipFile::Failure::damaged);
    case Reason::tooLarge:
        return ZipFile::message(ZipFile::Failure::tooLarge);
    case Reason::unsafeName:
        return L10n::pair(QStringLiteral("包里有不安全的文件名：%@"),
                          QStringLiteral("The package holds an unsafe file name: %@"),
                          {shown(detail)});
    case Reason::duplicateName:
        return L10n::pair(QStringLiteral("包里有重名的文件：%@"),
                          QStringLiteral("The package holds two files named %@"), {shown(detail)});
    // The detail of these two is already a whole message, the path and the system's error, so it
    // needs no sentence around it.
    case Reason::unreadable:
    case Reason::fileError:
        break;
    }
    return shown(detail);
}

QStringList MeetingPackage::companionSuffixes() {
    return {QStringLiteral(" 转写.md"), QStringLiteral(" 转写.json"), QStringLiteral(" 录音.m4a")};
}

std::expected<QString, ZipFile::WriteError>
MeetingPackage::pack(const QString& base, const std::vector<std::pair<QString, QByteArray>>& files,
                     const std::optional<QString>& recording, const QString& place,
                     const QDateTime& modified) {
    auto invalid = [](const QString& error) {
        return std::unexpected(ZipFile::WriteError{.fileError = error});
    };
    // The base name goes into the names of the manifest's record, the recording and the package,
    // so it is checked before anything is written.
    if (const auto checked = RecordFiles::checkedName(base + QStringLiteral(".md")); !checked) {
        return invalid(checked.error());
    }
    const QString parts = place + QStringLiteral("/parts");
    if (!QDir().mkpath(parts)) {
        return invalid(parts + QStringLiteral(": the folder could not be made"));
    }
    // The manifest is treated like any other part and comes first in the archive.
    std::vector<std::pair<QString, QByteArray>> entries{
        {manifestName, Manifest{.record = base + QStringLiteral(".md")}.toJson()}};
    entries.insert(entries.end(), files.begin(), files.end());
    std::vector<std::pair<QString, QString>> archived;
    for (const auto& [name, bytes] : entries) {
        if (const auto checked = RecordFiles::checkedName(name); !checked) {
            return invalid(checked.error());
        }
        // The archive writer is given paths, so bytes held in memory have to become files first.
        // Nothing here removes the parts folder again; it stays in `place`.
        QSaveFile part(parts + u'/' + name);
        if (!part.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeWhole(part, bytes) ||
            !part.commit()) {
            return invalid(part.fileName() + QStringLiteral(": ") + part.errorString());
        }
        archived.emplace_back(name, part.fileName());
    }
    if (recording) {
        // The recording is archived from where it already lies, not copied into the parts folder.
        archived.emplace_back(base + QStringLiteral(" 录音.m4a"), *recording);
    }
    const QString package = place + u'/' + base + u'.' + extension;
    if (auto written = ZipFile::write(archived, package, modified); !written) {
        return std::unexpected(written.error());
    }
    return package;
}

std::expected<MeetingPackage::Unpacked, MeetingPackage::Refusal>
MeetingPackage::unpack(const QString& path, const QStringList& endings, const QString& folder) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(Reason::unreadable,
                      file.fileName() + QStringLiteral(": ") + file.errorString());
    }
    // Mapped, so that only the directory and the entries taken out are ever read.
    QByteArray bytes;
    const qint64 size = file.size();
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        // fromRawData() does not copy: `bytes` points into the mapping, so `file` has to stay open
        // for as long as `bytes` is used. An empty file cannot be mapped and is read the ordinary
        // way, as is one whose mapping fails.
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    } else {
        bytes = file.readAll();
    }
    const auto listed = ZipFile::entries(bytes);
    if (!listed) {
        return refuse(reasonOf(listed.error()));
    }

    // Every name is checked, also those of entries that are not taken out: a package with
    // one hostile name is not one this program or a plain archiver made.
    QHash<QString, const ZipFile::Entry*> byName;
    QSet<QString> folded;
    for (const ZipFile::Entry& entry : *listed) {
        if (!ZipFile::safeRelativePath(entry.name)) {
            return refuse(Reason::unsafeName, entry.name);
        }
        if (entry.name.endsWith(u'/')) {
            continue; // a folder
        }
        // Files are known by the last part of their path, so a package whose files sit inside a
        // folder works too. It also means that "a/x.md" and "b/x.md" count as duplicates.
        const QString leaf = entry.name.section(u'/', -1);
        // Names that differ only in case, or in how an accent is encoded, are the same file on
        // some file systems. The key is only for this test; lookups below use the exact name.
        const QString key = leaf.normalized(QString::NormalizationForm_C).toCaseFolded();
        if (folded.contains(key)) {
            return refuse(Reason::duplicateName, leaf);
        }
        folded.insert(key);
        // The map points into `listed`, which must therefore outlive it and stay unchanged.
        byName.insert(leaf, &entry);
    }

    const ZipFile::Entry* record = nullptr;
    if (const ZipFile::Entry* manifest = byName.value(manifestName)) {
        const auto json = ZipFile::data(*manifest, bytes, maxTextSize);
        const auto read = json ? Manifest::fromJson(*json) : std::nullopt;
        // A manifest that cannot be read, or that names a file the package lacks, is passed over
        // and the search below decides. One that names a present file without the ".md" ending is
        // refused outright.
        if (read && byName.contains(read->record)) {
            if (!read->record.endsWith(QLatin1String(".md"))) {
                return refuse(Reason::notAnArchive);
            }
            record = byName.value(read->record);
        }
    }
    if (!record) {
        QStringList names = byName.keys();
        // A hash has no fixed order, so sorting makes the choice repeatable. With "A 转写.md" and
        // "A.md" the transcript sorts first, as a space comes before a dot, which is why
        // transcripts have to be skipped by their ending.
        std::ranges::sort(names);
        for (const QString& name : names) {
            if (name.endsWith(QLatin1String(".md")) && !name.endsWith(QStringLiteral(" 转写.md"))) {
                record = byName.value(name);
                break;
            }
        }
    }
    if (!record) {
        return refuse(Reason::notAnArchive);
    }
    const QString recordName = record->name.section(u'/', -1);
    // The record's name has to pass the same check that pack() applies, since the base name for
    // the caller is cut from it.
    if (!RecordFiles::checkedName(recordName)) {
        return refuse(Reason::unsafeName, recordName);
    }
    // Both ways of finding the record require the ".md" ending, so exactly that is cut:
    // "Weekly.md" gives "Weekly".
    Unpacked unpacked{.base = recordName.chopped(3)};

    // Sizes first: nothing is inflated until the whole is known to fit.
    std::vector<std::pair<QString, const ZipFile::Entry*>> companions;
    qint64 total = record->size;
    if (record->size > maxTextSize) {
        return refuse(Reason::tooLarge);
    }
    for (const QString& ending : endings) {
        // Companions are optional: an ending with no matching file is skipped. The match is exact,
        // so a companion of another base name is ignored.
        const ZipFile::Entry* entry = byName.value(unpacked.base + ending);
        if (!entry) {
            continue;
        }
        const qint64 limit = isText(ending) ? maxTextSize : ZipFile::defaultMaxEntrySize;
        total += entry->size;
        // Both limits count: one entry may be within its own and still push the sum, which
        // includes the record, over the total.
        if (entry->size > limit || total > maxTotalSize) {
            return refuse(Reason::tooLarge);
        }
        companions.emplace_back(ending, entry);
    }

    const auto text = ZipFile::data(*record, bytes, maxTextSize);
    if (!text) {
        return refuse(reasonOf(text.error()));
    }
    unpacked.text = Utf8Decoding::decodeUTF8Data(*text).text;
    for (std::size_t i = 0; i < companions.size(); ++i) {
        const auto& [ending, entry] = companions[i];
        // The file is named by its position among the companions found, so no name from the
        // package reaches the disk. If the first ending is missing, the second becomes "part-0";
        // the ending stored beside the path tells them apart.
        QFile out(folder + QStringLiteral("/part-") + QString::number(i));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return refuse(Reason::fileError,
                          out.fileName() + QStringLiteral(": ") + out.errorString());
        }
        if (auto taken = ZipFile::extract(*entry, file, out); !taken) {
            return refuse(taken.error());
        }
        // Writes are buffered, so a full disk may show only now; left to the destructor, that
        // error would be lost. Parts written before a refusal stay in `folder`.
        if (!out.flush()) {
            return refuse(Reason::fileError,
                          out.fileName() + QStringLiteral(": ") + out.errorString());
        }
        unpacked.companions.emplace_back(ending, out.fileName());
    }
    return unpacked;
}

// Bytes that do not parse as a transcript come back unchanged; otherwise the record is written out
// anew with only its project replaced.
QByteArray MeetingPackage::retargetTranscript(const QByteArray& json, const QString& project) {
    auto record = TranscriptRecord::fromJson(json);
    if (!record) {
        return json;
    }
    record->project = project;
    return record->toJson();
}

} // namespace corvela
