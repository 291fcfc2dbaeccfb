/*
 * Derives what the knowledge-base screens show and exchange about a file from its name, size and
 * chunk counts alone. In a name, slashes separate subfolders, a leading date and time stamp marks
 * a meeting record, and the last dot of the final part starts the extension unless it is that
 * part's first character.
 */
#include "knowledge/KbFileRules.h"

#include "knowledge/KbFolders.h"
#include "languages/L10n.h"

#include <QLocale>
#include <QRegularExpression>

namespace corvela {

namespace {

// Compiled once, on first use. The closing blank belongs to the match, so renamePrefill can cut by
// the matched length. Only the shape is checked, not whether the digits form a real date.
const QRegularExpression& stampPattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    return pattern;
}

} // namespace

bool KbFileRules::isDocument(const QString& name) {
    return !stampPattern().match(name).hasMatch() || name.contains(u'/');
}

QString KbFileRules::infoLine(std::uint64_t size, std::uint32_t chunks, std::uint32_t embedded) {
    QString line =
        // The size in the interface language's words ("94 字节"), not the process locale's.
        QLocale(L10n::lang())
            .formattedDataSize(static_cast<qint64>(size), 1, QLocale::DataSizeSIFormat) +
        QStringLiteral(" · ") + QString::number(chunks) + u' ' +
        (chunks == 1 ? L10n::text(QStringLiteral("段 / chunk"))
                     : L10n::key(QStringLiteral("chunks")));
    if (embedded == chunks) {
        line += QStringLiteral(" · ✓ ") + L10n::key(QStringLiteral("kb_embedded"));
    } else if (embedded > 0) {
        line += QStringLiteral(" · ") + QString::number(embedded) + u'/' + QString::number(chunks) +
                u' ' + L10n::key(QStringLiteral("kb_embedded"));
    }
    return line;
}

QString KbFileRules::dragText(const QString& project, const QString& name) {
    return project + QChar(0x1F) + name;
}

std::optional<std::pair<QString, QString>> KbFileRules::parseDragText(const QString& text) {
    const qsizetype cut = text.indexOf(QChar(0x1F));
    if (cut < 0) {
        return std::nullopt;
    }
    // Later separators stay in the name, so a project containing U+001F would not survive the
    // round trip.
    return std::pair(text.left(cut), text.mid(cut + 1));
}

QString KbFileRules::renamePrefill(const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot must come after the first character of the last part, so ".env" and "docs/.env" stay
    // whole. "2024-03-05 1405 Standup.md" loses ".md" here and its stamp below, leaving "Standup".
    const QString base = dot > slash + 1 ? name.left(dot) : name;
    // The stamp and its blank; a base that is only a stamp has no title to offer.
    const auto match = stampPattern().match(base);
    return match.hasMatch() ? base.mid(match.capturedLength()) : base;
}

QString KbFileRules::hitTitle(const QString& name) {
    QString title = name;
    return title.remove(QStringLiteral(".md"));
}

QString KbFileRules::documentTitle(const QString& name) {
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
    const QString last = name.mid(name.lastIndexOf(u'/') + 1);
    if (last == KbFolders::indexFileName()) {
        return L10n::text(QStringLiteral("目录索引（AI 生成） / Index (written by the AI)"));
    }
    // A leading dot starts a name, not an extension.
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot > 0 ? last.left(dot) : last;
}

QString KbFileRules::documentFolder(const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? QString() : name.left(slash);
}

} // namespace corvela
