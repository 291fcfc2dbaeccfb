#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

namespace corvela {

class DesktopLook;
class Settings;

// The program's light or dark look. "appearance" "dark" or "light" fixes it; any other value
// ("system", "", "Dark", missing) follows the desktop's colour scheme. The palettes are set
// on the Fusion style explicitly, since offscreen and under Xvfb the desktop's scheme is not
// applied on its own. Main thread, after the application object exists.
namespace Appearance {

enum class Look { system, light, dark };

Look fromSetting(const Settings& settings);
// Where the desktop's own scheme and accent colour come from (the settings portal); unset,
// the scheme is Qt's style hint and the accent the program's own. Not owned; it outlives
// every later call.
void useDesktop(DesktopLook* desktop);
// Sets the application palette for the look (for "system": the desktop's scheme now), in
// the desktop's accent colour where it names one.
void apply(Look look);
// The setting's look, applied; the settings window calls it whenever "appearance" changes.
void applyAppearance(const Settings& settings);
// Every role of the scheme, the disabled group included. An accent colour becomes the
// highlight, made lighter or darker where needed so that the highlighted text and the marks
// drawn in it stay readable against the scheme's backgrounds.
QPalette palette(bool dark, std::optional<QColor> accent = std::nullopt);
// Sets the application font to the desktop's own font in the families of the interface
// language (InterfaceFont): the desktop's size, its family where it is installed, and the
// named CJK face.
// Open windows are given it as well: what they show is drawn in the new families.
void applyFont(const QString& language);
// Gives a Qt Quick Controls window the application palette: their palettes do not follow a
// palette the program sets itself.
void applyTo(QObject* window);
// As applyTo, for a window begun (QQmlComponent::beginCreate) whose bindings have not been
// evaluated: its items are given the palette once rather than once per role.
void applyToBegun(QObject* window);

} // namespace Appearance
} // namespace corvela
