#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace corvela {

// Turns the interface's texts into the interface language. A text is written once in the
// code as one bilingual literal ("新项目名称 / New project name", often with a tail after
// ": "), as a short key of the built-in table ("asr_on"), or as a Chinese and an English
// format string. Chinese and English come from the literals; "zh-Hant" and "zh-HK" are
// converted from the Simplified side; "ja", "ko", "de", "fr", "ru" and "es" are looked up
// by their English text in the translations table, the resource ":/translations.json".
//
// Nothing here fails: whatever cannot be resolved comes back unchanged. Every operation may
// be called from any thread; the interface-language code, the table and the conversion
// caches are process-wide and guarded.
class L10n {
public:
    // Language code -> (English text, "#"-template or "t:" key -> translation).
    using TranslationsTable = QHash<QString, QHash<QString, QString>>;

    // The interface-language code: "zh", "zh-Hant", "zh-HK", "en", "ja", "ko", "de", "fr",
    // "ru" or "es"; "en" until the session controller sets it.
    static QString lang();
    static void setLang(const QString& code);

    // The interface-language side of a bilingual literal, English side first too (the core's
    // texts), its ": " tail localized too; the text unchanged when it holds no valid split.
    static QString text(const QString& text);

    // Picks `zh` or `en` for the interface language and fills it with `args`: "%@" (or "%d",
    // "%ld", "%lld") takes the next argument, "%1$@" the first, "%%" is one "%". Every other
    // character is kept as it is, so a table text can never act as a printf format. With no
    // arguments the pick comes back unformatted, "%" included.
    static QString pair(const QString& zh, const QString& en, const QStringList& args = {});

    // The text of a short key of the built-in table; the key itself when nothing has it.
    static QString key(const QString& key);

    // The interface-language code for a language identifier ("zh-Hant-TW" -> "zh-Hant",
    // "yue-Hans" -> "zh", "fr-CA" -> "fr", anything unknown -> "en"). Callers replace "_" by
    // "-" first and pass the maximal identifier for Chinese and Cantonese.
    static QString interfaceLanguage(const QString& identifier);

    // The Traditional form of a Simplified text for the current Traditional variant ("zh-HK"
    // when the interface language is "zh-HK", "zh-Hant" otherwise), cached per variant.
    static QString traditional(const QString& text);

    // An English text in the interface language through the translations table, numbers
    // carried over through its "#"-templates; the text unchanged when not found.
    static QString translatedEnglish(const QString& text);

    // Whether the text holds a kana or a basic CJK ideograph (U+3040-U+30FF, U+4E00-U+9FFF).
    static bool isCjk(const QString& text);

    // Reads a translations table; an empty table unless `json` is one object of language
    // objects whose members are all strings.
    static TranslationsTable parseTranslationsTable(const QByteArray& json);

    // The translations table, read from the resource on first use.
    static TranslationsTable translationsTable();

    // Puts `table` in place of the resource's table, for the whole process (tests use it).
    static void useTranslationsTable(TranslationsTable table);
};

} // namespace corvela
