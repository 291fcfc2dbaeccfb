#pragma once

#include "records/ZipFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace corvela {

// One saved meeting as a single file for another person: a ZIP archive "<base>.corvela" with
// flat entries, in this order: the manifest "corvela.json" ({"format":1,"record":"<base>.md"}),
// the record document "<base>.md", its companions "<base> 转写.md" and "<base> 转写.json" when
// there are any, and the kept recording "<base> 录音.m4a" last. Entries are stored; stored
// and deflated entries are read.
//
// Packages come from other people, so reading one is careful. Before anything is taken out,
// every entry name is checked (no absolute names, drive letters, backslashes, control
// characters or "." and ".." parts) and no two file names may be equal once normalised (NFC,
// case folded): one such entry refuses the whole package. Sizes are checked against the
// limits below before anything is inflated. What is taken out goes into a folder that the
// caller owns, under names of this type's own; nothing is written anywhere else.
//
// Pure functions of their arguments and files; any thread. Call them off the main thread:
// they stream the recording through a small buffer, so a package of any length costs the
// same memory.
class MeetingPackage {
public:
    static constexpr auto extension = QLatin1StringView("corvela");
    static constexpr auto manifestName = QLatin1StringView("corvela.json");
    // The record document and the text companions are read into memory: this much at most.
    static constexpr qint64 maxTextSize = qint64(64) << 20;
    // All the entries that are taken out of one package together: this much at most, each
    // one also within the archive reader's own limit (some ten hours of recording).
    static constexpr qint64 maxTotalSize = qint64(1) << 30;

    struct Manifest {
        int format = 1;
        QString record;

        // Compact JSON, keys in their order of declaration.
        [[nodiscard]] QByteArray toJson() const;
        // Both keys must be there; the format number is not checked.
        [[nodiscard]] static std::optional<Manifest> fromJson(const QByteArray& json);
    };

    // Why a package was not read. message() is the one line shown to the user.
    struct Refusal {
        enum class Reason {
            unreadable,    // the file cannot be opened; detail is the file system's text
            notAnArchive,  // not a ZIP archive, or no record document in it
            damaged,       // an entry does not decode or its size or CRC-32 lies
            tooLarge,      // an entry or the whole is above the limits
            unsafeName,    // detail is the name
            duplicateName, // detail is the name
            fileError,     // the caller's folder cannot be written; detail is the error
        };
        Reason reason;
        QString detail;

        [[nodiscard]] QString message() const;
    };

    // What reading a package gives: the record's file name without ".md", its text (invalid
    // UTF-8 shown as U+FFFD), and the companions found, each as (ending, path of the file
    // taken out into the caller's folder), in the order of the endings asked for.
    struct Unpacked {
        QString base;
        QString text;
        std::vector<std::pair<QString, QString>> companions;
    };

    // " 转写.md", " 转写.json", " 录音.m4a": the endings of a record's companion files.
    [[nodiscard]] static QStringList companionSuffixes();

    // Writes "<place>/<base>.corvela": the manifest, `files` (entry name and bytes) in their
    // order and, when given, the recording file as "<base> 录音.m4a" last, every entry stamped
    // `modified`. The parts are first written into "<place>/parts" (made when missing, left
    // behind), each put in place whole; a failure part-way, a full disk's, leaves no package
    // and no part cut off. Every name must be one file-name component. Returns the package's path.
    [[nodiscard]] static std::expected<QString, ZipFile::WriteError>
    pack(const QString& base, const std::vector<std::pair<QString, QByteArray>>& files,
         const std::optional<QString>& recording, const QString& place, const QDateTime& modified);

    // Reads the package at `path`: the record document is the one the manifest names, else
    // the first ".md" by name that is not a companion transcript; entries inside folders are
    // found by their file names. Companions are "<base><ending>" for each of `endings`,
    // taken out into `folder` (which must exist and should be private to the caller). A
    // refused package leaves at most partly written files of this call in `folder`.
    [[nodiscard]] static std::expected<Unpacked, Refusal>
    unpack(const QString& path, const QStringList& endings, const QString& folder);

    // The transcript JSON with its project set to `project`, written again in the record
    // JSON's own form; bytes that are not a record JSON come back unchanged.
    [[nodiscard]] static QByteArray retargetTranscript(const QByteArray& json,
                                                       const QString& project);
};

} // namespace corvela
