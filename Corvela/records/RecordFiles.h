#pragma once

#include <QString>

#include <expected>

namespace corvela {

// Where the files of one record lie: the record document in its project's folder and, in the
// project's "transcripts" folder, the companion transcript, the record JSON and the kept
// recording. Every writer and reader of records finds them here, so they agree on the names:
// the companions are named after the record's stem, its name without the final ".md" (only
// that one: "Review README.md notes.md" keeps its inner ".md"), followed by " 转写.md",
// " 转写.json" and " 录音.m4a".
//
// Project and record names often come from outside (titles the language model wrote, the
// crash snapshot, packages of other people), so both are held to one path component, and the
// folders are checked to stay under the knowledge base's root, symbolic links resolved. Pure
// value, any thread.
struct RecordFiles {
    QString folder;      // <root>/<project>
    QString transcripts; // <root>/<project>/transcripts
    QString document;    // <root>/<project>/<name>
    QString transcript;
    QString json;
    QString audio;
    QString transcriptName; // "<stem> 转写.md"
    QString jsonName;       // "<stem> 转写.json"
    QString audioName;      // "<stem> 录音.m4a"

    // The longest name a file system takes, in UTF-8 bytes.
    static constexpr qsizetype kMaxNameBytes = 255;

    // The name when it is one path component: not empty, not "." or "..", no leading ".",
    // no "/", "\" or control character, at most kMaxNameBytes; else the error's text,
    // "invalid file name / 文件名无效: <name>".
    [[nodiscard]] static std::expected<QString, QString> checkedName(const QString& name);

    // The files of record `name` of `project` under `root`. Fails with the error's text when
    // either name is not one component or a folder that exists resolves outside the root.
    [[nodiscard]] static std::expected<RecordFiles, QString>
    locate(const QString& root, const QString& project, const QString& name);

    // The path of a project's file `relative` (a name, or a path below the project folder
    // such as "transcripts/…" or a linked folder's "Folder/…") under `root`. Fails with the
    // error's text when the project is not one component, a component of `relative` is
    // empty, "." or "..", or begins with ".", or the file or its folder resolves outside the
    // root.
    [[nodiscard]] static std::expected<QString, QString>
    projectFile(const QString& root, const QString& project, const QString& relative);

    // Whether `path` resolves to `canonicalRoot` (a canonical path) or below it, symbolic
    // links resolved; a path that does not exist yet, where its nearest existing folder does.
    [[nodiscard]] static bool staysUnder(const QString& canonicalRoot, const QString& path);

    // The record's name without its final ".md".
    [[nodiscard]] static QString stem(const QString& name);
};

} // namespace corvela
