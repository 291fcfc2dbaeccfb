/*
 * Builds each text as a small tree and words it on demand. The factories store strings and child
 * Wordings without asking for the interface language; text() then walks the tree and looks the
 * language up through L10n at that moment, so one object can give a different string after a
 * switch. kind_ alone tells how to read zh_, which holds a literal, a format, a value or a
 * language code. Empty input collapses to the none kind in of, value and lines, whereas pair and
 * language keep their kind even with empty strings.
 */
#include "languages/Wording.h"

#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"

#include <utility>

namespace corvela {

Wording Wording::of(QString bilingual) {
    if (bilingual.isEmpty()) {
        return {};
    }
    Wording wording;
    wording.kind_ = Kind::literal;
    wording.zh_ = std::move(bilingual);
    return wording;
}

Wording Wording::pair(QString zh, QString en, std::vector<Wording> args) {
    Wording wording;
    wording.kind_ = Kind::pair;
    wording.zh_ = std::move(zh);
    wording.en_ = std::move(en);
    wording.args_ = std::move(args);
    return wording;
}

Wording Wording::pair(QString zh, QString en, const QStringList& values) {
    std::vector<Wording> args;
    args.reserve(static_cast<std::size_t>(values.size()));
    for (const QString& value : values) {
        // An empty value becomes a none Wording but still takes its slot, so the arguments after
        // it keep their positions in the format.
        args.push_back(Wording::value(value));
    }
    // The vector argument selects the other overload, so this call does not recurse.
    return pair(std::move(zh), std::move(en), std::move(args));
}

Wording Wording::value(QString value) {
    if (value.isEmpty()) {
        return {};
    }
    Wording wording;
    wording.kind_ = Kind::value;
    wording.zh_ = std::move(value);
    return wording;
}

Wording Wording::language(QString code) {
    Wording wording;
    wording.kind_ = Kind::language;
    wording.zh_ = std::move(code);
    return wording;
}

Wording Wording::lines(std::vector<Wording> parts) {
    // Empty parts go first, so they leave no blank lines: {none, A, B} words as A and B on two
    // lines, while {none, A} returns A itself with its own kind.
    std::erase_if(parts, [](const Wording& part) { return part.isEmpty(); });
    if (parts.empty()) {
        return {};
    }
    if (parts.size() == 1) {
        return std::move(parts.front());
    }
    Wording wording;
    wording.kind_ = Kind::lines;
    wording.args_ = std::move(parts);
    return wording;
}

QString Wording::text() const {
    switch (kind_) {
    case Kind::none:
        return {};
    case Kind::literal:
        return L10n::text(zh_);
    case Kind::value:
        return zh_;
    case Kind::language:
        return L10n::lang() == u"en" ? LanguageCatalog::englishName(zh_)
                                     : LanguageCatalog::displayName(zh_);
    case Kind::lines: {
        QStringList worded;
        worded.reserve(static_cast<qsizetype>(args_.size()));
        for (const Wording& line : args_) {
            worded << line.text();
        }
        return worded.join(u'\n');
    }
    case Kind::pair: {
        QStringList worded;
        worded.reserve(static_cast<qsizetype>(args_.size()));
        for (const Wording& arg : args_) {
            worded << arg.text();
        }
        return L10n::pair(zh_, en_, worded);
    }
    }
    return {};
}

} // namespace corvela
