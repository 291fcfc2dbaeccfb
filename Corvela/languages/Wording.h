#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvela {

// What a text of the interface means, kept until it is shown: a bilingual literal ("中文 /
// English"), or a Chinese and an English format string with their arguments, each argument a
// value shown as it stands or a text worded in its turn. A text made at the moment (an error,
// a stage of a run) is published as a Wording and worded when shown (`text()`, or the views'
// `Words.say`), so a switch of the interface language words it again. A plain value type;
// `text()` may be called from any thread, as L10n's operations.
class Wording {
    Q_GADGET

public:
    // No text: worded as "".
    Wording() = default;

    // A bilingual literal, worded by L10n::text; an empty one is no text.
    [[nodiscard]] static Wording of(QString bilingual);
    // The format strings of L10n::pair, filled with the worded `args`.
    [[nodiscard]] static Wording pair(QString zh, QString en, std::vector<Wording> args);
    // The format strings of L10n::pair, filled with `values` as they stand.
    [[nodiscard]] static Wording pair(QString zh, QString en, const QStringList& values = {});
    // A value shown as it stands in every language (a name, a path, a message of the system);
    // an empty one is no text.
    [[nodiscard]] static Wording value(QString value);
    // The name of the language `code`: its English name in English, its menu name in the
    // interface language otherwise.
    [[nodiscard]] static Wording language(QString code);
    // The texts that are not empty, each worded, on lines of their own; no text without one.
    [[nodiscard]] static Wording lines(std::vector<Wording> parts);

    // The text in the interface language at the moment of the call.
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool isEmpty() const { return kind_ == Kind::none; }

    bool operator==(const Wording&) const = default;

private:
    enum class Kind { none, literal, pair, value, language, lines };

    Kind kind_ = Kind::none;
    QString zh_; // the literal, the Chinese format, the value or the language code
    QString en_;
    std::vector<Wording> args_; // the pair's arguments or the lines
};

} // namespace corvela
