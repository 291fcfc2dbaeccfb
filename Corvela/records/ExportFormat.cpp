/*
 * Maps each export format to its stored name, file extension and MIME type, and stored names back
 * to formats. The extension falls back on the stored name, and the MIME lookup on the extension,
 * so changing a stored name can change all three.
 */
#include "records/ExportFormat.h"

#include <QMimeDatabase>

namespace corvela {

QString rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::markdown:
        return QStringLiteral("markdown");
    case ExportFormat::text:
        return QStringLiteral("text");
    case ExportFormat::srt:
        return QStringLiteral("srt");
    case ExportFormat::vtt:
        return QStringLiteral("vtt");
    case ExportFormat::pdf:
        break;
    }
    return QStringLiteral("pdf");
}

std::optional<ExportFormat> exportFormatFromRaw(const QString& raw) {
    // Searches allExportFormats, so a format left out of that array would never be found here.
    for (auto format : allExportFormats) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

QString fileExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::markdown:
        return QStringLiteral("md");
    case ExportFormat::text:
        return QStringLiteral("txt");
    default:
        return rawValue(format);
    }
}

QString contentType(ExportFormat format) {
    switch (format) {
    case ExportFormat::text:
        return QStringLiteral("text/plain");
    case ExportFormat::pdf:
        return QStringLiteral("application/pdf");
    default: {
        // MatchExtension goes by the name alone, so no file "x.md" has to exist.
        QMimeType type = QMimeDatabase().mimeTypeForFile(
            QStringLiteral("x.") + fileExtension(format), QMimeDatabase::MatchExtension);
        return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("text/plain");
    }
    }
}

bool isSubtitle(ExportFormat format) {
    return format == ExportFormat::srt || format == ExportFormat::vtt;
}

} // namespace corvela
