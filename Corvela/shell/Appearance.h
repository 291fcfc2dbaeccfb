#pragma once

#include <QPalette>

namespace corvela {

class Settings;

// The program's light or dark look. "appearance" "dark" or "light" fixes it; any other value
// ("system", "", "Dark", missing) follows the desktop's colour scheme. The palettes are set
// on the Fusion style explicitly, since offscreen and under Xvfb the desktop's scheme is not
// applied on its own. Main thread, after the application object exists.
namespace Appearance {

enum class Look { system, light, dark };

Look fromSetting(const Settings& settings);
// Sets the application palette for the look (for "system": the desktop's scheme now).
void apply(Look look);
// The setting's look, applied; the settings window calls it whenever "appearance" changes.
void applyAppearance(const Settings& settings);
QPalette palette(bool dark);
// Gives a Qt Quick Controls window the application palette: their palettes do not follow a
// palette the program sets itself.
void applyTo(QObject* window);

} // namespace Appearance
} // namespace corvela
