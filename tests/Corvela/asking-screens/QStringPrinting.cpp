#include <QString>

#include <ostream>

// Texts in failure messages as UTF-8, not as their code units.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
