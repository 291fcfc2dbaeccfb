#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvela {

// The caption lines of a session that missed their translation, kept for one second try
// when the translation queue is idle. A plain value owned by the session controller on the
// main thread; a new value is made for every session.
struct MissedTranslations {
    static constexpr qsizetype kLimit = 200;

    struct Item {
        qint64 id;           // the caption line's id
        QString text;        // the text to translate
        QStringList context; // the context lines prepared for the translator

        bool operator==(const Item&) const = default;
    };

    // Waiting for their second try, oldest first; at most kLimit.
    QList<Item> waiting;
    // Every id recorded since this value was made, so that a line is tried again only once.
    QSet<qint64> seen;

    // Records a line; false, and nothing changes, when its id was recorded before. Past the
    // limit the oldest items are dropped (their ids stay seen).
    bool add(qint64 id, QString text, QStringList context);
};

} // namespace corvela
