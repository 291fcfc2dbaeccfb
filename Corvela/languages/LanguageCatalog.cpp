/*
 * Turns the raw locale lists of the engines into short menus of languages, and names, ranks and
 * flags any language code. Every reading of a code goes through parsed(), so an unreadable code
 * ends up as one with an empty language, and the helpers test for that first. languageScriptCode()
 * gives the key by which codes count as the same language; entries() groups by it, and
 * matchSupported() and splitForMenu() compare by it. load() gathers the engines' answers and
 * publishes them through entries(), after which recognizerLanguages() and translationTargets()
 * serve them, with fixed lists as fallback. The user's region and the cache of entries() share one
 * process-wide state under one mutex.
 */
#include "languages/LanguageCatalog.h"

#include "languages/L10n.h"
#include "languages/OnDeviceProvider.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace corvela {
namespace {

// ICU does not promise a terminating null in this buffer, so the length is passed along.
// fromUtf16() copies, so the result may outlive `text`.
QString fromIcu(const icu::UnicodeString& text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

// An ill-formed tag becomes the root locale, whose language is empty; language() and all the
// checks for "no language" rest on this. The empty string matters: icu::Locale() without arguments
// would be the process's default locale and would pass for a real language.
icu::Locale parsed(const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(code.toStdString(), status);
    return U_FAILURE(status) ? icu::Locale("") : locale;
}

// `code` with likely subtags added or removed by `step`; unchanged when it names no language
// or ICU cannot do it.
QString withSubtags(const QString& code, void (icu::Locale::*step)(UErrorCode&)) {
    // ICU's likely-subtags data completes an undetermined language to English in Latin script, so
    // without this check an empty code (automatic detection) could turn into an English one.
    if (LanguageCatalog::language(code).isEmpty()) {
        return code;
    }
    icu::Locale locale = parsed(code);
    UErrorCode status = U_ZERO_ERROR;
    (locale.*step)(status);
    return U_FAILURE(status) ? code
                             : QString::fromStdString(locale.toLanguageTag<std::string>(status));
}

// The locale's name of a language (or a whole identifier); none when it only echoes the code.
std::optional<QString> nameIn(const QString& code, const QString& displayLocale, bool whole) {
    const icu::Locale locale = parsed(code);
    icu::UnicodeString name;
    if (whole) {
        locale.getDisplayName(parsed(displayLocale), name);
    } else {
        locale.getDisplayLanguage(parsed(displayLocale), name);
    }
    // ICU answers with the code itself when it has no name for it. Treating that echo as no name
    // lets each caller supply its own fallback through value_or().
    QString text = fromIcu(name);
    if (text.isEmpty() || text == code || text == QString::fromLatin1(locale.getLanguage())) {
        return std::nullopt;
    }
    return text;
}

// "und" stands in for the language because only the country part is wanted. An echoed region code
// counts as no name, as in nameIn().
std::optional<QString> regionNameIn(const QString& region, const QString& displayLocale) {
    icu::UnicodeString name;
    icu::Locale("und", region.toLatin1().constData())
        .getDisplayCountry(parsed(displayLocale), name);
    QString text = fromIcu(name);
    if (text.isEmpty() || text == region) {
        return std::nullopt;
    }
    return text;
}

QString englishLanguageName(const QString& language) {
    return nameIn(language, QStringLiteral("en"), false).value_or(language);
}

// The region entries() prefers when no code carries the user's own. Keys are a language or a
// language with its script; Chinese needs the script, since its two scripts prefer different
// regions. entries() tries the longer key first.
const QHash<QString, QString>& preferredRegions() {
    static const QHash<QString, QString> regions{
        {QStringLiteral("en"), QStringLiteral("US")},
        {QStringLiteral("es"), QStringLiteral("ES")},
        {QStringLiteral("pt"), QStringLiteral("BR")},
        {QStringLiteral("fr"), QStringLiteral("FR")},
        {QStringLiteral("de"), QStringLiteral("DE")},
        {QStringLiteral("ar"), QStringLiteral("SA")},
        {QStringLiteral("zh-Hans"), QStringLiteral("CN")},
        {QStringLiteral("zh-Hant"), QStringLiteral("TW")},
    };
    return regions;
}

// Only displayName() asks, and only after it has answered Chinese and English interfaces from its
// own tables, so those languages need no row here.
QString hongKongName(const QString& lang) {
    static const QHash<QString, QString> names{
        {QStringLiteral("ja"), QStringLiteral("香港")},
        {QStringLiteral("ko"), QStringLiteral("홍콩")},
        {QStringLiteral("de"), QStringLiteral("Hongkong")},
        {QStringLiteral("fr"), QStringLiteral("Hong Kong")},
        {QStringLiteral("ru"), QStringLiteral("Гонконг")},
        {QStringLiteral("es"), QStringLiteral("Hong Kong")},
    };
    return names.value(lang, QStringLiteral("Hong Kong"));
}

// Only codes whose language is "yue" can qualify: "yue-Hans" does, "yue" alone does not because
// its likely script is Hant, and the "zh" codes that isCantonese() accepts never do.
bool isSimplifiedCantonese(const QString& code) {
    return LanguageCatalog::language(code) == u"yue" &&
           LanguageCatalog::script(code) == QStringLiteral("Hans");
}

// `mutex` guards every other field. `known` tells "not read yet" apart from "read, and there is no
// region", which `region` alone could not express.
struct RegionState {
    QMutex mutex;
    bool known = false;
    std::optional<QString> region;
    QHash<QString, QList<LanguageCatalog::Entry>> entriesCache;
};

RegionState& regionState() {
    static RegionState state;
    return state;
}

// Gives the log form, such as ["en-US", "ja-JP"], and [] for an empty list.
QString codesText(const QList<LanguageCatalog::Entry>& entries) {
    QStringList quoted;
    for (const auto& entry : entries) {
        quoted << u'"' + entry.code + u'"';
    }
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

} // namespace

LanguageCatalog::LanguageCatalog(QObject* parent) : QObject(parent) {}

LanguageCatalog& LanguageCatalog::shared() {
    static LanguageCatalog catalog;
    return catalog;
}

const QStringList& LanguageCatalog::commonCodes() {
    static const QStringList codes =
        QStringLiteral(
            "zh-Hans zh-Hant yue en ja ko fr de es pt it ru ar th vi id ms nl pl tr uk hi sv da fi "
            "cs el hu ro")
            .split(u' ');
    return codes;
}

// Bare languages only: preciseLanguageName() and preciseExpectedLanguages() look up the result of
// language() here, so an item such as "zh-Hans" would never be found by them.
const QStringList& LanguageCatalog::preciseCodes() {
    static const QStringList codes =
        QStringLiteral(
            "zh en yue ja ko ar de fr es pt id it ru th vi tr hi ms nl sv da fi pl cs fil fa el hu "
            "mk ro")
            .split(u' ');
    return codes;
}

const QStringList& LanguageCatalog::basicCodes() {
    static const QStringList codes = QStringLiteral("zh en yue ja ko").split(u' ');
    return codes;
}

// Stands in while speechLanguages_ is empty, that is before load() has finished or when neither
// recognizer named a locale.
const QStringList& LanguageCatalog::speechDefaults() {
    static const QStringList codes = QStringLiteral("en-US zh-CN ja-JP").split(u' ');
    return codes;
}

const QStringList& LanguageCatalog::targetDefaults() {
    static const QStringList codes = QStringLiteral("zh-Hans en ja").split(u' ');
    return codes;
}

// `log` is taken by value so that the coroutine frame keeps it across the suspensions below.
QCoro::Task<> LanguageCatalog::load(LanguageSources& sources, pelnor::LogSink log) {
    QStringList speech;
    const QStringList analyzer = co_await sources.speechAnalyzerLocales();
    for (const QString& locale : analyzer) {
        // Codes are parsed as language tags, which separate their parts by hyphens, so "en_US" has
        // to become "en-US" before entries() sees it.
        speech << QString(locale).replace(u'_', u'-');
    }
    // The classic recognizer is asked only when the first one offers nothing. If both are empty
    // the flag is still true, and recognizerLanguages() falls back to speechDefaults().
    const bool classicOnly = speech.isEmpty();
    if (classicOnly) {
        const QStringList classic = co_await sources.classicRecognizerLocales();
        for (const QString& locale : classic) {
            speech << QString(locale).replace(u'_', u'-');
        }
    }
    QStringList translation;
    const QStringList translated = co_await sources.translationLanguages();
    for (const QString& language : translated) {
        // Drops the parts that are implied anyway, so "en-Latn-US" becomes "en" and the menu entry
        // names no needless region.
        translation << minimalIdentifier(language);
    }
    QStringList model;
    const QStringList modelLanguages = co_await sources.onDeviceModelLanguages();
    for (const QString& language : modelLanguages) {
        model << minimalIdentifier(language);
    }

    // The members change only here, after the last co_await, with no suspension before the signal.
    // Code running between the awaits therefore sees the old lists together, never a mix of old
    // and new.
    classicSpeechOnly_ = classicOnly;
    speechLanguages_ = entries(speech);
    translationLanguages_ = entries(translation);
    onDeviceModelLanguages_ = entries(model);
    loaded_ = true;
    emit published();

    if (log) {
        log(pelnor::LogLevel::Info,
            (QStringLiteral("[languages] speech=") + codesText(speechLanguages_) +
             (classicSpeechOnly_ ? QStringLiteral(" (classic recognizer)") : QString()) +
             QStringLiteral(" translation=") + codesText(translationLanguages_) +
             QStringLiteral(" fm=") + codesText(onDeviceModelLanguages_))
                .toStdString());
    }
}

QList<LanguageCatalog::Entry> LanguageCatalog::recognizerLanguages(RecognizerEngine engine) const {
    if (engine == RecognizerEngine::whisper) {
        return speechLanguages_.isEmpty() ? entries(speechDefaults()) : speechLanguages_;
    }
    // The empty code, automatic detection, is put in front by hand: passed through entries() it
    // would get rank 99 and sort behind Chinese, English, Japanese and Korean.
    QList<Entry> list{Entry{}};
    list += entries(engine == RecognizerEngine::classic ? basicCodes() : preciseCodes());
    return list;
}

QList<LanguageCatalog::Entry> LanguageCatalog::translationTargets(TranslationBackend backend,
                                                                  const QString& provider) const {
    QList<Entry> list = backend == TranslationBackend::onDevice ? translationLanguages_
                        : isOnDeviceProvider(provider)          ? onDeviceModelLanguages_
                                                                : entries(commonCodes());
    // Both on-device lists are empty until load() has published them, so the menu offers the
    // default targets rather than nothing.
    return list.isEmpty() ? entries(targetDefaults()) : list;
}

QList<LanguageCatalog::Entry> LanguageCatalog::entries(const QStringList& codes) {
    // Must come before the lock below: currentRegion() takes the same mutex, which is not
    // recursive, and would deadlock under it.
    const std::optional<QString> userRegion = currentRegion();
    // The region is part of the key, for example "US|en,fr", so a changed region simply misses the
    // cache and nothing needs clearing.
    const QString key = userRegion.value_or(QString()) + u'|' + codes.join(u',');
    auto& state = regionState();
    {
        // The lock covers only the lookup and is released while the list is worked out. Two
        // threads may then compute the same key; both get equal lists and the later insert
        // replaces the earlier.
        QMutexLocker lock(&state.mutex);
        if (auto hit = state.entriesCache.constFind(key); hit != state.entriesCache.constEnd()) {
            return *hit;
        }
    }

    // Keeps the order in which groups first appear, which the hash does not; the stable sort below
    // relies on it for ties.
    QStringList groupKeys;
    QHash<QString, QStringList> groups;
    for (const QString& code : codes) {
        const QString group = languageScriptCode(code);
        if (!groups.contains(group)) {
            groupKeys << group;
        }
        groups[group] << code;
    }

    QList<Entry> picked;
    for (const QString& group : groupKeys) {
        const QStringList& members = groups[group];
        auto first = [&](auto predicate) -> std::optional<QString> {
            auto found = std::find_if(members.begin(), members.end(), predicate);
            return found == members.end() ? std::nullopt : std::optional<QString>(*found);
        };
        // One member is picked per group, trying in turn the user's region, the preferred region,
        // no region, the region spelled like the language, and the first member. From "en-GB en-US
        // en-AU", a user in GB gets "en-GB" and one in DE gets "en-US". From "it-CH it-IT", a user
        // in US gets "it-IT", as "IT" is "it" in upper case.
        const QString firstLanguage = language(members.front());
        const QString scriptKey =
            firstLanguage + u'-' + script(members.front()).value_or(QString());
        std::optional<QString> preferred;
        if (preferredRegions().contains(scriptKey)) {
            preferred = preferredRegions().value(scriptKey);
        } else if (preferredRegions().contains(firstLanguage)) {
            preferred = preferredRegions().value(firstLanguage);
        }
        // Both sides are optionals, and two empty ones are equal: when the user's region is
        // unknown, a code without a region wins at this first step. The same holds for an empty
        // `preferred` in the next.
        auto choice = first([&](const QString& c) { return region(c) == userRegion; });
        if (!choice) {
            choice = first([&](const QString& c) { return region(c) == preferred; });
        }
        if (!choice) {
            choice = first([&](const QString& c) { return !region(c); });
        }
        if (!choice) {
            choice = first([&](const QString& c) {
                return region(c) == std::optional<QString>(language(c).toUpper());
            });
        }
        picked.append(Entry{choice.value_or(members.front())});
    }
    // Languages without a rank of their own share 99 and go by English name, so the order does not
    // depend on the interface language. Entries with equal names, such as one language in two
    // scripts, keep their input order.
    std::stable_sort(picked.begin(), picked.end(), [](const Entry& a, const Entry& b) {
        const int rankA = sortRank(a.code);
        const int rankB = sortRank(b.code);
        if (rankA != rankB) {
            return rankA < rankB;
        }
        return englishName(a.code) < englishName(b.code);
    });

    QMutexLocker lock(&state.mutex);
    state.entriesCache.insert(key, picked);
    return picked;
}

QString LanguageCatalog::matchSupported(const QString& code, const QList<Entry>& entries) {
    // The exact match is sought in the whole list first. With entries "en-US en-GB", "en-GB" finds
    // itself, although "en-US" comes earlier and has the same language and script; "en-AU" gets
    // "en-US".
    for (const Entry& entry : entries) {
        if (entry.code == code) {
            return code;
        }
    }
    const QString wanted = languageScriptCode(code);
    for (const Entry& entry : entries) {
        if (languageScriptCode(entry.code) == wanted) {
            return entry.code;
        }
    }
    return code;
}

QList<LanguageCatalog::Entry> LanguageCatalog::includingCode(const QString& code,
                                                             const QList<Entry>& entries) {
    // matchSupported() hands back `code` itself when nothing fits, so a result that is in no entry
    // means there was no match.
    const QString match = matchSupported(code, entries);
    for (const Entry& entry : entries) {
        if (entry.code == match) {
            return entries;
        }
    }
    QList<Entry> extended = entries;
    // The added entry goes to the end, outside the order entries() gave the others.
    extended.append(Entry{code});
    return extended;
}

LanguageCatalog::MenuSplit LanguageCatalog::splitForMenu(const QList<Entry>& entries,
                                                         const QString& current,
                                                         const QStringList& preferred,
                                                         const std::optional<QString>& userRegion) {
    const QString resolved = matchSupported(current, entries);
    // Compared by language and script rather than by code, so "pt-BR" counts as common through
    // "pt".
    QSet<QString> common;
    for (const QString& code : commonCodes()) {
        common.insert(languageScriptCode(code));
    }
    QSet<QString> preferredKeys;
    for (const QString& code : preferred) {
        preferredKeys.insert(languageScriptCode(code));
    }
    MenuSplit split;
    for (const Entry& entry : entries) {
        const QString key = languageScriptCode(entry.code);
        // Rank 98 or less means a language with its own rank in sortRank(): Chinese, Cantonese,
        // English, Japanese or Korean. `userRegion` is tested before the comparison because two
        // empty optionals are equal, and an unknown region would otherwise pull every entry
        // without a region into the main list.
        const bool main = entry.code.isEmpty() || entry.code == resolved ||
                          sortRank(entry.code) <= 98 || common.contains(key) ||
                          preferredKeys.contains(key) ||
                          (userRegion && region(entry.code) == userRegion);
        (main ? split.main : split.more).append(entry);
    }
    // With four or fewer left over, the entries come back whole and in their original order; from
    // five on the split stands.
    if (split.more.size() > 4) {
        return split;
    }
    return MenuSplit{entries, {}};
}

QString LanguageCatalog::language(const QString& code) {
    return QString::fromLatin1(parsed(code).getLanguage());
}

std::optional<QString> LanguageCatalog::script(const QString& code) {
    // Without this check ICU would complete an empty language to a likely one and report a script
    // that the code does not have.
    if (language(code).isEmpty()) {
        return std::nullopt;
    }
    icu::Locale locale = parsed(code);
    UErrorCode status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
    const QString found = QString::fromLatin1(locale.getScript());
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

// Only a region written in the code counts: "en" has none. Callers that want the likely one go
// through maximalIdentifier() first, as flagRegion() does.
std::optional<QString> LanguageCatalog::region(const QString& code) {
    const QString found = QString::fromLatin1(parsed(code).getCountry());
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

QString LanguageCatalog::maximalIdentifier(const QString& code) {
    return withSubtags(code, &icu::Locale::addLikelySubtags);
}

QString LanguageCatalog::minimalIdentifier(const QString& code) {
    return withSubtags(code, &icu::Locale::minimizeSubtags);
}

// The key for "same language": "en-GB" and "en-US" both give "en-Latn", while "zh-HK", "zh-MO" and
// "yue" all give "yue-Hant". A code that names no language keeps its own text in the key, so two
// different unknown codes do not fall together.
QString LanguageCatalog::languageScriptCode(const QString& code) {
    if (isCantonese(code)) {
        return isSimplifiedCantonese(code) ? QStringLiteral("yue-Hans")
                                           : QStringLiteral("yue-Hant");
    }
    const QString lang = language(code);
    return (lang.isEmpty() ? code : lang) + u'-' + script(code).value_or(QString());
}

// Chinese of Hong Kong or Macau is treated as Cantonese, but only when the region is written out:
// "zh-Hant" without one stays Mandarin. Code that handles "zh" therefore has to ask this first.
bool LanguageCatalog::isCantonese(const QString& code) {
    const QString lang = language(code);
    if (lang == u"yue") {
        return true;
    }
    const auto where = region(code);
    return lang == u"zh" && (where == QStringLiteral("HK") || where == QStringLiteral("MO"));
}

bool LanguageCatalog::isMandarin(const QString& code) {
    return language(code) == u"zh" && !isCantonese(code);
}

// Gives the menu order: Simplified Chinese, Traditional Chinese, Cantonese, English, Japanese,
// Korean, then the rest at 99. splitForMenu() relies on 99 being the only rank above 98.
int LanguageCatalog::sortRank(const QString& code) {
    if (isCantonese(code)) {
        return 2;
    }
    const QString lang = language(code);
    if (lang.isEmpty()) {
        return 99;
    }
    if (lang == u"zh") {
        return script(code) == QStringLiteral("Hant") ? 1 : 0;
    }
    if (lang == u"en") {
        return 3;
    }
    if (lang == u"ja") {
        return 4;
    }
    if (lang == u"ko") {
        return 5;
    }
    return 99;
}

// Drops the region, so "en-GB" is "English"; only Chinese and Cantonese tell their variants apart.
// The result does not follow the interface language, which the sort in entries() and the cached
// lists depend on.
QString LanguageCatalog::englishName(const QString& code) {
    const QString lang = language(code);
    if (lang.isEmpty()) {
        return code;
    }
    if (isCantonese(code)) {
        return isSimplifiedCantonese(code) ? QStringLiteral("Cantonese (Simplified)")
                                           : QStringLiteral("Cantonese (Hong Kong)");
    }
    if (lang == u"zh") {
        return maximalIdentifier(code).contains(u"Hant") ? QStringLiteral("Traditional Chinese")
                                                         : QStringLiteral("Simplified Chinese");
    }
    return nameIn(lang, QStringLiteral("en"), false).value_or(code);
}

QString LanguageCatalog::displayName(const QString& code) {
    if (code.isEmpty()) {
        return L10n::text(QStringLiteral("自动识别 / Auto-detect"));
    }
    const QString lang = language(code);
    if (lang.isEmpty()) {
        return code;
    }
    const QString ui = L10n::lang();
    const bool cantonese = isCantonese(code);
    if (cantonese || lang == u"zh") {
        const bool simplifiedCantonese = cantonese && isSimplifiedCantonese(code);
        const bool traditional = !cantonese && script(code) == QStringLiteral("Hant");
        // Columns: Chinese Simplified, Chinese Traditional, Cantonese Simplified, Cantonese.
        const int column = cantonese ? (simplifiedCantonese ? 2 : 3) : (traditional ? 1 : 0);
        if (ui == u"zh") {
            static const QStringList names{
                QStringLiteral("中文（简体）"), QStringLiteral("中文（繁体）"),
                QStringLiteral("粤语（简体）"), QStringLiteral("粤语（香港繁体）")};
            return names[column];
        }
        if (ui == u"zh-Hant" || ui == u"zh-HK") {
            static const QStringList names{
                QStringLiteral("中文（簡體）"), QStringLiteral("中文（繁體）"),
                QStringLiteral("粵語（簡體）"), QStringLiteral("粵語（香港繁體）")};
            return names[column];
        }
        if (ui == u"en") {
            static const QStringList names{
                QStringLiteral("Chinese (Simplified)"), QStringLiteral("Chinese (Traditional)"),
                QStringLiteral("Cantonese (Simplified)"), QStringLiteral("Cantonese (Hong Kong)")};
            return names[column];
        }
        // From here on the interface is neither Chinese nor English. ICU names the whole
        // identifier, script included; if it cannot, the language name gets an English script word
        // in brackets.
        if (!cantonese) {
            const QString identifier =
                traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
            if (auto name = nameIn(identifier, ui, true)) {
                return *name;
            }
            return nameIn(QStringLiteral("zh"), ui, false).value_or(QStringLiteral("Chinese")) +
                   QStringLiteral(" (") +
                   (traditional ? QStringLiteral("Traditional") : QStringLiteral("Simplified")) +
                   u')';
        }
        const QString name =
            nameIn(QStringLiteral("yue"), ui, false).value_or(QStringLiteral("Cantonese"));
        // Only the Hong Kong form carries an addition, in German for example "(Hongkong)"; the
        // simplified form is the bare language name.
        return simplifiedCantonese ? name : name + QStringLiteral(" (") + hongKongName(ui) + u')';
    }

    const QString displayLocale = ui == u"zh" ? QStringLiteral("zh-Hans") : ui;
    // The code for multiple languages is the one case here where a region shows in the name, in
    // full-width brackets for a Chinese interface. Without a region, or without a name for it, the
    // plain name below is used.
    if (lang == u"mul") {
        if (const auto where = region(code)) {
            if (auto regionName = regionNameIn(*where, displayLocale)) {
                const QString name = nameIn(QStringLiteral("mul"), displayLocale, false)
                                         .value_or(QStringLiteral("Multilingual"));
                return ui.startsWith(u"zh") ? name + u'（' + *regionName + u'）'
                                            : name + QStringLiteral(" (") + *regionName + u')';
            }
        }
    }
    return nameIn(lang, displayLocale, false).value_or(code);
}

// Labels leave out the region: "en-GB" gives "EN", "zh-TW" gives "ZH-T" and "zh-HK" gives "YUE".
QString LanguageCatalog::shortLabel(const QString& code) {
    if (code.isEmpty()) {
        return QStringLiteral("AUTO");
    }
    const QString lang = language(code);
    if (lang.isEmpty()) {
        return code.toUpper();
    }
    if (isCantonese(code)) {
        return QStringLiteral("YUE");
    }
    if (lang == u"zh") {
        return script(code) == QStringLiteral("Hant") ? QStringLiteral("ZH-T")
                                                      : QStringLiteral("ZH");
    }
    return lang.toUpper();
}

// Cantonese gets a description of how it is written instead of a mere name, since the name alone
// does not say which characters and wording are wanted. Other codes use englishName().
QString LanguageCatalog::modelLanguageName(const QString& code) {
    if (!isCantonese(code)) {
        return englishName(code);
    }
    if (isSimplifiedCantonese(code)) {
        return QStringLiteral("Cantonese (written Cantonese in Simplified Chinese characters, with "
                              "Cantonese words and grammar; not Mandarin)");
    }
    return QStringLiteral(
        "Hong Kong Cantonese (written Cantonese as people in Hong Kong write it, in Traditional "
        "Chinese characters, with Cantonese words and particles such as 係、唔、嘅、咗、喺; not "
        "Mandarin and not standard written Chinese)");
}

// Works on the bare language, so "zh-HK" is named as Chinese here, unlike in englishName(); only
// "yue" codes are named as Cantonese.
std::optional<QString> LanguageCatalog::preciseLanguageName(const QString& code) {
    const QString lang = language(code);
    if (code.isEmpty() || lang.isEmpty() || !preciseCodes().contains(lang)) {
        return std::nullopt;
    }
    return englishLanguageName(lang);
}

QStringList LanguageCatalog::preciseExpectedLanguages(const QString& code,
                                                      const QStringList& preferred) {
    QStringList names;
    QStringList codes = preferred;
    // `code` goes last, so the preferred languages lead. Names are compared rather than codes:
    // with "en-US" and "zh-Hans" preferred and "zh-Hant" as the code, the result is English and
    // Chinese, each once.
    codes << code;
    for (const QString& each : codes) {
        if (each.isEmpty()) {
            continue;
        }
        const QString lang = language(each);
        if (!lang.isEmpty() && preciseCodes().contains(lang)) {
            const QString name = englishLanguageName(lang);
            if (!names.contains(name)) {
                names << name;
            }
        }
    }
    return names;
}

std::optional<QString> LanguageCatalog::flagRegion(const QString& code) {
    const QString lang = language(code);
    if (code.isEmpty() || lang.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> found;
    if (isCantonese(code)) {
        found = isSimplifiedCantonese(code) ? QStringLiteral("CN") : QStringLiteral("HK");
    } else if (lang == u"zh") {
        found =
            script(code) == QStringLiteral("Hant") ? QStringLiteral("TW") : QStringLiteral("CN");
    } else {
        // These languages have one fixed flag whatever region the code names, so "pt-PT" gives
        // "BR". Other languages keep a named region or take the likely one: "nl-BE" gives "BE" and
        // "ja" gives "JP".
        static const QHash<QString, QString> flagRegions{
            {QStringLiteral("en"), QStringLiteral("US")},
            {QStringLiteral("es"), QStringLiteral("ES")},
            {QStringLiteral("pt"), QStringLiteral("BR")},
            {QStringLiteral("fr"), QStringLiteral("FR")},
            {QStringLiteral("de"), QStringLiteral("DE")},
            {QStringLiteral("ar"), QStringLiteral("SA")},
            {QStringLiteral("nb"), QStringLiteral("NO")},
            {QStringLiteral("no"), QStringLiteral("NO")},
        };
        if (flagRegions.contains(lang)) {
            found = flagRegions.value(lang);
        } else {
            found = region(maximalIdentifier(code));
        }
    }
    // A region can also be a three-digit area number, such as 001 for the world, which has no
    // flag.
    if (!found || found->size() != 2) {
        return std::nullopt;
    }
    if (*found == u"TW" && currentRegion() == QStringLiteral("CN")) {
        return std::nullopt;
    }
    return found->toUpper();
}

// flagRegion() answers in upper case, so its result has to be lowered before it is looked up here.
const QSet<QString>& LanguageCatalog::flagCodes() {
    static const QSet<QString> codes = [] {
        QSet<QString> set;
        for (const QString& code :
             QStringLiteral(
                 "cn tw hk mo us gb ca au jp kr fr de es mx br pt it ru sa eg ae th vn id my ph nl "
                 "be pl tr ua in pk bd np lk se dk fi no is cz sk gr hu ro bg hr rs si il ir mk kz "
                 "uz ge am az ee lv lt ie ch at ke za ng et mm kh la mn")
                 .split(u' ')) {
            set.insert(code);
        }
        return set;
    }();
    return codes;
}

bool LanguageCatalog::looksCantonese(const QString& text) {
    static const QSet<QString> characters = [] {
        QSet<QString> set;
        for (QChar c : QStringLiteral("佢哋喺咗嘅冇嘢啲嚟嗰噉啱揾搵攞嘥冚啩嚿睇")) {
            set.insert(QString(c));
        }
        return set;
    }();
    // Phrases whose single characters are not in the set above, such as 唔 in "唔該", and so count
    // only as whole words. Many appear in both Traditional and Simplified spelling.
    static const QStringList words =
        QStringLiteral(
            "唔係 唔系 唔好 唔知 唔使 唔該 唔该 唔得 唔會 唔会 唔明 唔錯 唔错 點解 点解 邊個 边个 "
            "乜野 而家 係咪 系咪 俾我 俾你 咁樣 咁样 咩呀 咩事")
            .split(u' ');

    // Walks the text by visible characters, so a listed character followed by a combining mark is
    // a different unit and does not match. toNextBoundary() gives -1 at the end and for an empty
    // text, which ends the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (characters.contains(text.mid(start, end - start))) {
            return true;
        }
        start = end;
    }
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& word) { return text.contains(word); });
}

std::optional<QString> LanguageCatalog::currentRegion() {
    auto& state = regionState();
    QMutexLocker lock(&state.mutex);
    // The system is asked once, under the lock; later changes of the system locale go unnoticed
    // until setCurrentRegion() is called.
    if (!state.known) {
        const QLocale system = QLocale::system();
        const QString territory = system.territory() == QLocale::AnyTerritory
                                      ? QString()
                                      : QLocale::territoryToCode(system.territory());
        state.region = territory.isEmpty() ? std::nullopt : std::optional<QString>(territory);
        state.known = true;
    }
    return state.region;
}

void LanguageCatalog::loadLikelySubtags() {
    // The result is thrown away; the call matters for its side effect. The locale lacks a script,
    // so ICU has to consult the table to complete it.
    icu::Locale locale("zh", "HK");
    UErrorCode status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
}

// Setting `known` keeps currentRegion() from reading the system afterwards, so an empty value
// means "no region", not "ask again". Later entries() calls follow the new region, but the lists
// load() has already published keep their choices.
void LanguageCatalog::setCurrentRegion(std::optional<QString> region) {
    auto& state = regionState();
    QMutexLocker lock(&state.mutex);
    state.region = std::move(region);
    state.known = true;
}

} // namespace corvela
