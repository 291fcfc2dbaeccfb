/*
 * Turns the symbol names used by the screens into icon names through one compile-time table, and
 * prepares Qt's icon lookup so that those names can be found. The table is read in two ways:
 * table() hands out a view of the whole, and icon() searches it for one name. Neither loads a
 * picture or checks that a theme holds one, so a name returned here is no proof that something
 * will be drawn. useFallbackTheme() does not touch the table: it changes QIcon's application-wide
 * settings, which also affect theme icons that are not listed here.
 */
#include "Symbols.h"

#include <QIcon>

#include <algorithm>
#include <array>

namespace corvela {
namespace {

// Symbolic icons: single-coloured, tinted by the controls in the scheme's text colour.
constexpr auto kTable = std::to_array<Symbols::Entry>({
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.down", "go-down-symbolic"},
    {"arrow.down.circle", "software-update-available-symbolic"},
    {"arrow.down.circle.fill", "software-update-available-symbolic"},
    {"arrow.left.arrow.right", "object-flip-horizontal-symbolic"},
    {"arrow.right", "go-next-symbolic"},
    {"arrow.triangle.2.circlepath", "media-playlist-repeat-symbolic"},
    {"arrow.up.circle.fill", "go-up-symbolic"},
    {"arrow.up.right.square", "send-to-symbolic"},
    {"books.vertical", "accessories-dictionary-symbolic"},
    {"bubble", "chat-message-new-symbolic"},
    {"bubble.left.and.bubble.right", "chat-message-new-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"captions.bubble", "media-view-subtitles-symbolic"},
    {"captions.bubble.fill", "media-view-subtitles-symbolic"},
    {"character.book.closed", "accessories-character-map-symbolic"},
    // A letter with an accent: the theme's locale icon is a flag, which a red tint turns into
    // a warning.
    {"character.bubble", "accessories-character-map-symbolic"},
    {"character.bubble.fill", "accessories-character-map-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle", "object-select-symbolic"},
    {"checkmark.circle.fill", "object-select-symbolic"},
    {"checkmark.seal.fill", "security-high-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    {"chevron.up.chevron.down", "view-sort-descending-symbolic"},
    {"circle", "radio-symbolic"},
    {"clock", "alarm-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"doc.badge.plus", "document-new-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.plaintext", "text-x-generic-symbolic"},
    {"doc.richtext", "x-office-document-symbolic"},
    {"doc.text", "x-office-document-symbolic"},
    {"ear", "audio-headphones-symbolic"},
    {"ellipsis.circle", "view-more-horizontal-symbolic"},
    {"exclamationmark.circle", "dialog-error-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"film", "video-x-generic-symbolic"},
    {"folder", "folder-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"folder.fill", "folder-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"line.3.horizontal", "open-menu-symbolic"},
    {"list.bullet.indent", "view-list-bullet-symbolic"},
    {"list.bullet.rectangle", "view-list-symbolic"},
    {"location.fill", "find-location-symbolic"},
    {"lock", "changes-prevent-symbolic"},
    {"macwindow.on.rectangle", "window-new-symbolic"},
    {"mappin.and.ellipse", "mark-location-symbolic"},
    {"mic.fill", "audio-input-microphone-symbolic"},
    {"note.text", "accessories-text-editor-symbolic"},
    {"number", "input-dialpad-symbolic"},
    {"paperplane", "mail-send-symbolic"},
    {"pause.circle.fill", "media-playback-pause-symbolic"},
    {"pause.fill", "media-playback-pause-symbolic"},
    {"pencil", "document-edit-symbolic"},
    {"person.2.wave.2", "system-users-symbolic"},
    {"person.3", "system-users-symbolic"},
    {"person.fill.questionmark", "dialog-question-symbolic"},
    {"person.wave.2", "avatar-default-symbolic"},
    {"pin.fill", "view-pin-symbolic"},
    {"pin.slash", "view-pin-symbolic"},
    {"pin.slash.fill", "view-pin-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"plus", "list-add-symbolic"},
    {"questionmark.bubble", "dialog-question-symbolic"},
    {"questionmark.circle", "help-about-symbolic"},
    {"record.circle", "media-record-symbolic"},
    {"record.circle.fill", "media-record-symbolic"},
    {"rectangle.bottomhalf.inset.filled", "view-dual-symbolic"},
    {"rectangle.lefthalf.inset.filled", "sidebar-show-symbolic"},
    {"rectangle.on.rectangle", "view-restore-symbolic"},
    {"rectangle.righthalf.inset.filled", "sidebar-show-right-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"square.and.arrow.down", "document-save-symbolic"},
    {"square.and.arrow.up", "document-send-symbolic"},
    {"stop.circle.fill", "media-playback-stop-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"text.cursor", "insert-text-symbolic"},
    {"text.magnifyingglass", "edit-find-symbolic"},
    {"text.quote", "format-indent-more-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"trash.fill", "user-trash-full-symbolic"},
    {"tray.and.arrow.down", "document-open-symbolic"},
    {"wand.and.stars", "tools-check-spelling-symbolic"},
    {"waveform", "audio-input-microphone-symbolic"},
    {"waveform.and.person.filled", "avatar-default-symbolic"},
    {"waveform.badge.magnifyingglass", "system-search-symbolic"},
    {"waveform.slash", "microphone-disabled-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle", "window-close-symbolic"},
    {"xmark.circle.fill", "window-close-symbolic"},
});

} // namespace

// The span points straight at the constant table, which lives as long as the program, so a caller
// may keep it and has nothing to free. Both halves of an entry are string literals. An icon name
// can occur under several symbols, so the mapping cannot be turned round.
std::span<const Symbols::Entry> Symbols::table() {
    return kTable;
}

// Matches the whole name, case included: "trash" gives "user-trash-symbolic", while "Trash" gives
// an empty string. A variant does not fall back to its base name, so "folder.fill" needs an entry
// of its own although it shows the same icon as "folder".
QString Symbols::icon(const QString& symbol) {
    // The search stops at the first match, so a second entry for the same symbol would have no
    // effect. It does not rely on the order of the entries.
    const auto found = std::ranges::find_if(
        kTable, [&](const Entry& entry) { return symbol == QLatin1String(entry.first); });
    return found == kTable.end() ? QString() : QString::fromLatin1(found->second);
}

// The theme's name alone is not enough: Qt looks for a theme's folder in its search paths, so the
// folder that holds it is seen to as well.
void Symbols::useFallbackTheme() {
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Where the distribution keeps it, also when the session's data folders leave it out.
    QStringList paths = QIcon::themeSearchPaths();
    const QString system = QStringLiteral("/usr/share/icons");
    // The paths are compared as plain text. After one call the folder is in the list, so calling
    // again does not add it twice.
    if (!paths.contains(system)) {
        // Added at the end, so the folders already in the list keep their precedence.
        paths.append(system);
        // themeSearchPaths() returned a copy, so the longer list takes effect only once it is set
        // back.
        QIcon::setThemeSearchPaths(paths);
    }
}

} // namespace corvela
