#pragma once

#include <QString>
#include <QStringList>

namespace corvela::test {

class Screen;

// The screen's visible texts that are still English in the interface language `lang` ("ja",
// "de" ...): a text of an item shown (its text or placeholder text) that the translations
// table words otherwise in `lang`, as a text left unworded or worded before a live switch
// would be. For "ja", "ko" and "ru" a visible text made of English words alone counts too,
// as no text of those languages is. Main thread only.
QStringList leftInEnglish(const Screen& screen, const QString& lang);

// Grabs the screen as it is into <build>/screens/<area>/<name>-<lang>.png in the light
// palette and returns the file; a window that cannot be grabbed fails the test.
QString grabIn(Screen& screen, const QString& area, const QString& name, const QString& lang);

} // namespace corvela::test
