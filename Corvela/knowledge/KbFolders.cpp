/*
 * Turns a folder on disk into a list of text documents, and turns entries and saved links into the
 * text that is shown or stored. A scan resolves its root once and sends one Walk down the tree,
 * which gathers documents, refusals and unknown entries until the cap stops it. The name
 * comparison near the top feeds pathOrder, which keeps documents of one parent folder together;
 * grouping sorts by it, and the rendered index needs its input in such an order. Writing and
 * reading links go through one reference date, so they must change together.
 */
#include "knowledge/KbFolders.h"

#include "kb/DocumentNames.h"
#include "languages/Graphemes.h"
#include "records/RecordFiles.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

namespace corvela {

namespace {

// Some 30,000 years either side of the reference date.
constexpr double kLatestSyncSeconds = 1e12;

// Stored link times count from this instant, so moving it would shift the date of links already
// saved.
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::UTC);
    return date;
}

const QCollator& collator() {
    static const QCollator instance = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return instance;
}

// The order a file manager shows names in: runs of digits compared by their value, the
// text between them in the locale's order, ignoring case.
int compareNames(const QString& a, const QString& b) {
    // Both names are cut into runs of digits and runs of other text, compared pair by pair. "Doc
    // 2" and "Doc 10" agree on "Doc ", then 2 against 10 decides, where a plain text comparison
    // would put "10" first.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit();
        const bool digitB = b[j].isDigit();
        qsizetype endA = i;
        qsizetype endB = j;
        // A run takes in at least the character it starts with, so the outer loop moves forward on
        // every pass.
        while (endA < a.size() && a[endA].isDigit() == digitA) {
            ++endA;
        }
        while (endB < b.size() && b[endB].isDigit() == digitB) {
            ++endB;
        }
        const QStringView partA = QStringView(a).mid(i, endA - i);
        const QStringView partB = QStringView(b).mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            QStringView trimmedA = partA;
            QStringView trimmedB = partB;
            // Leading zeros go, but one digit stays, so "000" becomes "0". After that the longer
            // run is the larger number: "007" becomes "7" and sorts before "12". No integer is
            // built, so a run of any length cannot overflow.
            while (trimmedA.size() > 1 && trimmedA.front() == u'0') {
                trimmedA = trimmedA.mid(1);
            }
            while (trimmedB.size() > 1 && trimmedB.front() == u'0') {
                trimmedB = trimmedB.mid(1);
            }
            order = trimmedA.size() != trimmedB.size()
                        ? (trimmedA.size() < trimmedB.size() ? -1 : 1)
                        : trimmedA.compare(trimmedB);
        } else {
            // Also taken when a digit run meets a text run, which leaves their order to the
            // locale.
            order = collator().compare(partA, partB);
        }
        if (order != 0) {
            return order;
        }
        i = endA;
        j = endB;
    }
    // The runs compared so far were equal and one name has ended, so the shorter name comes first.
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Breaks the tie between names whose runs are equal by value but not by spelling, such as "Doc
    // 2" and "Doc 02". The result can still be 0, as for names that differ just in case.
    return collator().compare(a, b);
}

// "a/b/c.md" gives "a/b"; a name without a slash gives an empty string.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// The names in the folder at `path` but the hidden ones, in code-point order; nothing when
// it cannot be read. Names only: what each entry is gets looked at when the walk reaches it,
// and a walk cut short at the cap reaches few of a crowded folder's entries.
std::optional<QStringList> namesIn(const QString& path) {
    // The smart pointer closes the directory on each way out, including the early return after a
    // read error.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(path).constData()),
                                                  ::closedir);
    if (!dir) {
        return std::nullopt;
    }
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error, and just errno tells them apart.
        // It is cleared before each call because the work on the previous name may have changed
        // it.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            break;
        }
        // This test also drops "." and "..", which would otherwise send the walk back into the
        // same folder or up out of it.
        if (entry->d_name[0] != '.') {
            names << QFile::decodeName(entry->d_name);
        }
    }
    // A listing that broke off midway is thrown away whole, since a partial one would make the
    // names left out look deleted.
    if (errno != 0) {
        return std::nullopt;
    }
    // With a fixed order, the same folder contents give the same documents when the cap cuts a
    // walk short.
    std::ranges::sort(names);
    return names;
}

// The state of one scan, shared by all levels of the recursion. `full` is set by take() and read
// by the loops in folder(), so reaching the cap deep in the tree also stops the levels above.
struct Walk {
    QString canonicalRoot;
    QString indexName;
    KbFolders::Scan scan;
    bool full = false;

    // `relative` names the file in the folder; `file` is where its bytes lie.
    void take(const QString& relative, const QFileInfo& file, bool top) {
        // The type is judged by the name in the folder, so a link called "notes.md" counts as text
        // whatever its target is called.
        const QString name = relative.section(u'/', -1);
        const qint64 size = file.size();
        if (KbFolders::isTextDocument(name) && size <= KbFolders::kMaxDocumentBytes &&
            !(top && name == indexName)) {
            scan.documents.push_back(
                {relative, file.absoluteFilePath(), size, file.lastModified()});
            // Set with the document that reaches the cap, not with the one after it. The scan is
            // marked as cut short once a further name turns up, so a folder that ends exactly at
            // the cap is complete.
            full = scan.documents.size() >= static_cast<std::size_t>(KbFolders::kMaxDocuments);
        } else {
            ++scan.other;
        }
    }

    // `path` is where the folder lies on disk, while `prefix` is its name below the root: empty
    // for the root itself, otherwise ending in "/". An empty prefix is therefore also the test for
    // the top level.
    void folder(const QString& path, const QString& prefix) {
        const std::optional<QStringList> names = namesIn(path);
        if (!names) {
            if (prefix.isEmpty()) {
                return;
            }
            // What it holds is not known: not one document of it may count as gone.
            const QString relative = prefix.chopped(1);
            scan.refused.push_back({relative, QStringLiteral("a folder that could not be read")});
            scan.unknown << relative;
            return;
        }
        for (const QString& name : *names) {
            if (full) {
                scan.cutShort = true;
                return;
            }
            const QString relative = prefix + name;
            const QFileInfo entry(path + u'/' + name);
            // Links must be handled before the checks below, because isDir() and isFile() answer
            // for a link's target. A linked folder would otherwise be walked, and a link to a
            // parent folder would lead in circles.
            if (entry.isSymLink()) {
                // The canonical path has every link in it resolved, so a chain of links is judged
                // by where it ends. It is empty when the target does not exist.
                const QString target = entry.canonicalFilePath();
                if (target.isEmpty()) {
                    scan.refused.push_back({relative, QStringLiteral("a link to nothing")});
                    continue;
                }
                if (!RecordFiles::staysUnder(canonicalRoot, target)) {
                    scan.refused.push_back({relative, QStringLiteral("a link out of the folder")});
                    continue;
                }
                // A file under the link's own name with its target's bytes; a folder is
                // reached by its own path.
                if (const QFileInfo resolved(target); resolved.isFile()) {
                    take(relative, resolved, prefix.isEmpty());
                }
                continue;
            }
            if (entry.isDir()) {
                // Skipped at any depth, and its contents are not added to the count of other
                // files.
                if (name != u"node_modules") {
                    folder(entry.absoluteFilePath(), relative + u'/');
                }
            } else if (entry.isFile()) {
                take(relative, entry, prefix.isEmpty());
            } else if (!entry.exists()) {
                // Listed by a folder that may be read but not entered.
                scan.refused.push_back({relative, QStringLiteral("could not be looked at")});
                // It may be a document or a folder full of them, so it is recorded as unknown as
                // well as refused. An entry that exists but is neither file nor folder, such as a
                // socket, is passed over.
                scan.unknown << relative;
            }
        }
    }
};

} // namespace

QString KbFolders::indexFileName() {
    static const QString name = QString::fromStdString(pelnor::kb::folder_index_file());
    return name;
}

bool KbFolders::isTextDocument(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(QStringLiteral(".md")) || lower.endsWith(QStringLiteral(".markdown")) ||
           lower.endsWith(QStringLiteral(".txt")) || lower.endsWith(QStringLiteral(".text"));
}

QString KbFolders::safeFolderName(const QString& name) {
    QString safe = name.trimmed();
    // The full-width forms look alike but do not separate path parts: "a/b" stays one name instead
    // of becoming a folder inside a folder.
    safe.replace(u'/', QChar(0xFF0F)).replace(u':', QChar(0xFF1A)).replace(u'\\', QChar(0xFF3C));
    // A leading dot would make the folder hidden, and scan() skips hidden names. A name of dots
    // alone ends up empty and gets the fallback below.
    while (safe.startsWith(u'.')) {
        safe.remove(0, 1);
    }
    if (safe.isEmpty()) {
        return QStringLiteral("Document");
    }
    if (safe == u"transcripts") {
        return QStringLiteral("transcripts (documents)");
    }
    return safe;
}

KbFolders::Scan KbFolders::scan(const QString& folder) {
    const QFileInfo root(folder);
    if (!root.isDir()) {
        return {};
    }
    // The walk starts from the resolved path, so the root and the link targets tested against it
    // are both in canonical form. This holds even when `folder` is itself a link.
    Walk walk{.canonicalRoot = root.canonicalFilePath(), .indexName = indexFileName()};
    if (walk.canonicalRoot.isEmpty()) {
        return {};
    }
    walk.folder(walk.canonicalRoot, QString());
    return std::move(walk.scan);
}

bool KbFolders::standardOrder(const QString& a, const QString& b) {
    return compareNames(a, b) < 0;
}

bool KbFolders::pathOrder(const QString& a, const QString& b) {
    // Comparing parents first puts a folder's own documents ahead of those in its subfolders:
    // "a/z.md" comes before "a/b/c.md" because "a" sorts before "a/b". Whole paths alone would
    // give the reverse.
    const int parents = compareNames(parentOf(a), parentOf(b));
    if (parents != 0) {
        return parents < 0;
    }
    return compareNames(a, b) < 0;
}

QString KbFolders::documentSketch(const QString& text, qsizetype budget) {
    QStringList headings;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'#')) {
            headings << line.trimmed();
        }
    }
    QString part;
    if (headings.size() > 1) {
        part = QStringLiteral("Headings:\n") +
               Graphemes::first(headings.mid(0, 40).join(u'\n'), budget / 3) +
               QStringLiteral("\n\n");
    }
    // With a budget of 3000 and headings that fill their third, `part` holds 1000 characters plus
    // 12 of label and line breaks, which leaves 1988 for the beginning. Under a small budget the
    // floor of 400 wins.
    const qsizetype beginning = std::max<qsizetype>(budget - Graphemes::count(part), 400);
    return part + QStringLiteral("Beginning:\n") + Graphemes::first(text, beginning);
}

QString KbFolders::excerpt(const QString& reply) {
    QStringList lines;
    for (const QString& raw : reply.split(u'\n')) {
        QString line = raw.trimmed();
        for (const QString& bullet :
             {QStringLiteral("- "), QStringLiteral("* "), QStringLiteral("• ")}) {
            if (line.startsWith(bullet)) {
                line = line.mid(bullet.size()).trimmed();
                // One bullet at most is taken from a line, so "- * x" keeps its star.
                break;
            }
        }
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    QString text = lines.join(u' ');
    static const QString quotes = QStringLiteral("\"'“”‘’「」");
    // Peels one pair at a time, so nested quotes go too. The two ends need not be the same kind of
    // quote, and a lone quote character is left alone.
    while (text.size() >= 2 && quotes.contains(text.front()) && quotes.contains(text.back())) {
        text = text.mid(1, text.size() - 2).trimmed();
    }
    if (Graphemes::count(text) <= 420) {
        return text;
    }
    QString cut = Graphemes::first(text, 420);
    static const QString ends = QStringLiteral("。.!?！？；;");
    // Looks backwards for the last sentence end and judges that one alone, since an earlier one
    // would leave still less text. An end after 300 characters returns those 300 without "…"; an
    // end after 100 is ignored and the full 420 are kept with "…".
    for (qsizetype i = cut.size() - 1; i >= 0; --i) {
        if (ends.contains(cut[i])) {
            if (Graphemes::count(QStringView(cut).left(i + 1)) > 140) {
                return cut.left(i + 1);
            }
            break;
        }
    }
    return cut + QStringLiteral("…");
}

std::vector<KbFolders::Group> KbFolders::subfolderGroups(std::vector<Entry> entries,
                                                         const QString& folder) {
    // The groups come out in the order their first entries appear, so this sort decides the order
    // of groups as well as of entries.
    std::ranges::stable_sort(
        entries, [](const Entry& a, const Entry& b) { return pathOrder(a.name, b.name); });
    const QString prefix = folder + u'/';
    std::vector<Group> groups;
    for (Entry& entry : entries) {
        const QString inner =
            entry.name.startsWith(prefix) ? entry.name.mid(prefix.size()) : entry.name;
        const qsizetype slash = inner.indexOf(u'/');
        // For the folder "Plans", "Plans/2024/q1/a.md" falls under "Plans/2024/" and "Plans/a.md"
        // under "Plans/". Deeper levels do not get groups of their own.
        const QString key = slash < 0 ? prefix : prefix + inner.left(slash + 1);
        auto group = std::ranges::find(groups, key, &Group::key);
        if (group == groups.end()) {
            groups.push_back({key, {}});
            // Adding a group can move the vector's storage, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        group->entries.push_back(std::move(entry));
    }
    return groups;
}

QString KbFolders::renderIndex(const QString& folder, const QString& overview,
                               const std::vector<Entry>& entries, const QDateTime& date,
                               bool chinese) {
    const QString time = date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString count = QString::number(entries.size());
    QString text = QStringLiteral("# ") + folder +
                   (chinese ? QStringLiteral(" · 文件夹索引") : QStringLiteral(" · Folder index")) +
                   QStringLiteral("\n\n");
    text += chinese ? QStringLiteral("> 由 Pelnor AI 根据 ") + count +
                          QStringLiteral(" 个文档生成，更新于 ") + time +
                          QStringLiteral("。手动修改会在下次更新时被覆盖。\n\n")
                    : QStringLiteral("> Written by the Pelnor AI from ") + count +
                          QStringLiteral(" documents, updated ") + time +
                          QStringLiteral(". Edits by hand are lost at the next update.\n\n");
    if (const QString trimmed = overview.trimmed(); !trimmed.isEmpty()) {
        text += (chinese ? QStringLiteral("## 概览\n\n") : QStringLiteral("## Overview\n\n")) +
                trimmed + QStringLiteral("\n\n");
    }
    text += chinese ? QStringLiteral("## 文档\n") : QStringLiteral("## Documents\n");
    QString parent;
    // `parent` starts empty, which is also the parent of a name without a slash. The flag makes
    // such a first entry get its heading too.
    bool first = true;
    for (const Entry& entry : entries) {
        const QString folderOf = parentOf(entry.name);
        // A heading is written whenever the parent changes, so entries of one folder must arrive
        // next to each other or the heading is repeated.
        if (first || folderOf != parent) {
            text += QStringLiteral("\n### ") + folderOf + QStringLiteral("\n\n");
            parent = folderOf;
            first = false;
        }
        text += QStringLiteral("- `") + entry.name + u'`';
        if (!entry.text.isEmpty()) {
            text += (chinese ? QStringLiteral("：") : QStringLiteral(": ")) + entry.text;
        }
        text += u'\n';
    }
    return text;
}

QByteArray KbFolders::encodeLinks(const std::vector<Link>& links) {
    QJsonArray array;
    for (const Link& link : links) {
        // Dividing by 1000.0 keeps the milliseconds as a fraction: 1500 ms is stored as 1.5.
        QJsonObject object{
            {"project", link.project},
            {"folder", link.folder},
            {"path", link.path},
            {"syncedAt", static_cast<double>(referenceDate().msecsTo(link.syncedAt)) / 1000.0}};
        // The key is left out when there is no bookmark, which lets decodeLinks tell a missing one
        // from an empty one.
        if (link.bookmark) {
            object.insert("bookmark", QString::fromLatin1(link.bookmark->toBase64()));
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: one malformed entry discards the links read before it as well.
std::vector<KbFolders::Link> KbFolders::decodeLinks(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    std::vector<Link> links;
    for (const QJsonValue& value : document.array()) {
        // An element that is not an object becomes an empty one here and then fails the type
        // checks below.
        const QJsonObject object = value.toObject();
        // Milliseconds of a date beyond any year a calendar shows would not fit in 64 bits.
        const double syncedAt = object.value("syncedAt").toDouble();
        // The range test is written as a negated <= so that a NaN would fail it too. It has to
        // pass before the conversion to milliseconds further down.
        if (!object.value("project").isString() || !object.value("folder").isString() ||
            !object.value("path").isString() || !object.value("syncedAt").isDouble() ||
            !(std::abs(syncedAt) <= kLatestSyncSeconds)) {
            return {};
        }
        // Rounding, not truncating, brings back the whole millisecond when the stored fraction has
        // no exact binary form.
        Link link{.project = object.value("project").toString(),
                  .folder = object.value("folder").toString(),
                  .path = object.value("path").toString(),
                  .syncedAt = referenceDate().addMSecs(std::llround(syncedAt * 1000.0))};
        if (object.contains("bookmark")) {
            link.bookmark = QByteArray::fromBase64(object.value("bookmark").toString().toLatin1());
        }
        links.push_back(std::move(link));
    }
    return links;
}

} // namespace corvela
