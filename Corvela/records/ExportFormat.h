#pragma once

#include <QString>

#include <array>
#include <optional>

namespace corvela {

// The files a record can be exported as, in the order menus list them.
enum class ExportFormat { markdown, text, srt, vtt, pdf };

inline constexpr std::array<ExportFormat, 5> allExportFormats{ExportFormat::markdown,
                                                              ExportFormat::text, ExportFormat::srt,
                                                              ExportFormat::vtt, ExportFormat::pdf};

// The stored name: "markdown", "text", "srt", "vtt" or "pdf".
QString rawValue(ExportFormat format);

// The format of a stored name; nothing for any other text.
std::optional<ExportFormat> exportFormatFromRaw(const QString& raw);

// "md", "txt", "srt", "vtt" or "pdf".
QString fileExtension(ExportFormat format);

// The MIME type of the format's files: the one the system's database registers for the
// extension, plain text where it has none, and PDF for PDF.
QString contentType(ExportFormat format);

// True for SRT and WebVTT, which need a timed record.
bool isSubtitle(ExportFormat format);

} // namespace corvela
