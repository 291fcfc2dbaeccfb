#pragma once

#include <QString>

namespace corvela {

// True for a blank of the record formats: a tab or any space separator (U+0020, U+00A0,
// U+3000 and the others), never a line break.
bool isBlank(QChar ch);

// `text` without blanks at either end; line breaks stay.
QString trimBlanks(const QString& text);

// `text` without plain spaces (U+0020) and tabs at either end; other blanks stay.
QString trimSpacesAndTabs(const QString& text);

} // namespace corvela
