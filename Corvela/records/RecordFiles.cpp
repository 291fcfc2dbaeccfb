/*
 * Turns project and record names into paths below a root and refuses names that do not fit. locate
 * and projectFile both check the names as text first, then ask the disk through staysUnder where
 * the folders really lead, and return paths only after both checks. Nothing is created or opened
 * here, so an answer describes the disk at the time of the call.
 */
#include "records/RecordFiles.h"

#include "records/TranscriptFile.h"

#include <QFileInfo>

#include <algorithm>

namespace corvela {

namespace {

QString invalid(const QString& name) {
    return QStringLiteral("invalid file name / 文件名无效: ") + name;
}

} // namespace

// `canonicalRoot` must not be empty: the prefix would then be a bare "/", which every absolute
// path begins with. Both callers in this file test for that first.
bool RecordFiles::staysUnder(const QString& canonicalRoot, const QString& path) {
    // A path not made yet goes where the nearest folder above it that exists goes: a link on
    // the way out of the root is followed there, however deep the path below it.
    QFileInfo info(path);
    // exists() follows links, so a link whose target is gone counts as missing. The second test
    // stops the walk at such a link; its canonical path is then empty and the result is false.
    while (!info.exists() && !info.isSymLink()) {
        const QFileInfo parent(info.path());
        if (parent.filePath() == info.filePath()) {
            return true;
        }
        info = parent;
    }
    const QString resolved = info.canonicalFilePath();
    // The added slash keeps a sibling folder out: "/data/kb2/x" begins with "/data/kb" but not
    // with "/data/kb/".
    return !resolved.isEmpty() &&
           (resolved == canonicalRoot || resolved.startsWith(canonicalRoot + u'/'));
}

std::expected<QString, QString> RecordFiles::checkedName(const QString& name) {
    // Control characters make names no file manager or terminal shows faithfully; a name over
    // the file system's limit cannot be made at all, and would fail only half-way.
    const bool control = std::ranges::any_of(
        name, [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    // The limit counts UTF-8 bytes, not characters: 85 Chinese characters of three bytes each make
    // 255 and pass, 86 make 258 and fail.
    if (name.isEmpty() || name == u"." || name == u".." || name.startsWith(u'.') ||
        name.contains(u'/') || name.contains(u'\\') || control ||
        name.toUtf8().size() > kMaxNameBytes) {
        return std::unexpected(invalid(name));
    }
    return name;
}

std::expected<QString, QString>
RecordFiles::projectFile(const QString& root, const QString& project, const QString& relative) {
    if (const auto checked = checkedName(project); !checked) {
        return std::unexpected(checked.error());
    }
    // split() keeps empty parts, so "a//b", a slash at either end and an empty `relative` each
    // give an empty component, which checkedName refuses.
    for (const QString& part : relative.split(u'/')) {
        if (!checkedName(part)) {
            return std::unexpected(invalid(project + u'/' + relative));
        }
    }
    const QString path = root + u'/' + project + u'/' + relative;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The folder and the file are checked apart, since either can be a link: a file in a folder
    // outside the root could itself link back inside.
    if (canonicalRoot.isEmpty() || !staysUnder(canonicalRoot, QFileInfo(path).path()) ||
        !staysUnder(canonicalRoot, path)) {
        return std::unexpected(invalid(project + u'/' + relative));
    }
    return path;
}

QString RecordFiles::stem(const QString& name) {
    return TranscriptFile::recordName(name);
}

std::expected<RecordFiles, QString> RecordFiles::locate(const QString& root, const QString& project,
                                                        const QString& name) {
    if (const auto checked = checkedName(project); !checked) {
        return std::unexpected(checked.error());
    }
    if (const auto checked = checkedName(name); !checked) {
        return std::unexpected(checked.error());
    }
    RecordFiles files;
    files.folder = root + u'/' + project;
    files.transcripts = files.folder + QStringLiteral("/transcripts");
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // "transcripts" needs its own check, as it can be a link even when the project folder is a
    // real one.
    if (canonicalRoot.isEmpty() || !staysUnder(canonicalRoot, files.folder) ||
        !staysUnder(canonicalRoot, files.transcripts)) {
        return std::unexpected(invalid(project + u'/' + name));
    }
    const QString base = stem(name);
    files.document = files.folder + u'/' + name;
    files.transcriptName = TranscriptFile::markdownFileName(base);
    files.jsonName = TranscriptFile::jsonFileName(base);
    files.audioName = base + QStringLiteral(" 录音.m4a");
    files.transcript = files.transcripts + u'/' + files.transcriptName;
    files.json = files.transcripts + u'/' + files.jsonName;
    files.audio = files.transcripts + u'/' + files.audioName;
    return files;
}

} // namespace corvela
