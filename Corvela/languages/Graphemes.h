#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace corvela {

// Text cut at user-perceived characters (extended grapheme clusters), so that an emoji with
// its modifiers or a letter with its combining marks is never split. Pure; any thread.
struct Graphemes {
    // The characters of `text`, in order.
    static std::vector<QString> split(const QString& text);
    static qsizetype count(QStringView text);
    // The first `count` characters of `text` (all of it when it has fewer).
    static QString first(const QString& text, qsizetype count);
};

} // namespace corvela
