/*
 * Words interface texts in the current language, whether they come as a bilingual literal, a
 * Chinese and English pair or a short key. The public methods read the language once and hand it
 * to helpers that take it as a parameter, so one text is not worded in two languages. Traditional
 * Chinese is converted from the Simplified side and cached; languages other than Chinese and
 * English are looked up by their English text in a JSON table. One mutex guards the language,
 * table and caches; it is not recursive, so no helper that locks it may be called while it is
 * held.
 */
#include "languages/L10n.h"

#include "languages/TextTrim.h"
#include "runtime/EngineLibrary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <opencc.h>

#include <array>
#include <optional>
#include <utility>

namespace corvela {
namespace {

// Plain pointers to UTF-16 literals, so that the table can be `constexpr`; `builtin` makes strings
// of them.
struct BuiltinText {
    const char16_t* key;
    const char16_t* zh;
    const char16_t* en;
};

// The short keys of the interface, Chinese and English.
constexpr std::array<BuiltinText, 58> kBuiltinTexts{{
    {u"asr_on", u"识别 ON", u"ASR ON"},
    {u"asr_off", u"识别 OFF", u"ASR OFF"},
    {u"trans_on", u"翻译 ON", u"Trans ON"},
    {u"trans_off", u"翻译 OFF", u"Trans OFF"},
    {u"clear", u"清空", u"Clear"},
    {u"notes", u"笔记", u"Notes"},
    {u"settings", u"设置", u"Settings"},
    {u"quit", u"退出柯维", u"Quit Corvela"},
    {u"queued", u"排队", u"queued"},
    {u"show_overlay", u"显示字幕窗", u"Show Captions"},
    {u"notes_title", u"会议笔记", u"Meeting Notes"},
    {u"finalize", u"整理", u"Finalize"},
    {u"copy", u"复制", u"Copy"},
    {u"copied", u"已复制", u"Copied"},
    {u"questions", u"问答", u"Q&A"},
    {u"questions_title", u"问答", u"Q&A"},
    {u"no_questions", u"暂无提取的问题…", u"No questions extracted yet…"},
    {u"questions_count", u"个问题", u"questions"},
    {u"answer", u"回答", u"Answer"},
    {u"answer_all", u"回答全部", u"Answer all"},
    {u"ask", u"提问", u"Ask"},
    {u"ask_placeholder", u"直接向知识库提问…", u"Ask the knowledge base…"},
    {u"sources", u"来源", u"Sources"},
    {u"not_from_kb", u"非知识库，常识回答", u"not from KB (general answer)"},
    {u"kb_title", u"知识库", u"Knowledge base"},
    {u"kb_add", u"添加文件…", u"Add files…"},
    {u"kb_reindex", u"重新索引", u"Reindex"},
    {u"files", u"个文件", u"files"},
    {u"chunks", u"段", u"chunks"},
    {u"kb_embedded", u"已向量化", u"embedded"},
    {u"kb_drop_hint", u"把 .md / .txt 文件拖到这里\nAI 回答问题时会引用这些内容",
     u"Drop .md / .txt files here\nAnswers will cite them"},
    {u"workspace_title", u"柯维笔记与问答", u"Corvela Notes & Q&A"},
    {u"workspace_window", u"在独立窗口打开…", u"Open as a window…"},
    {u"dock_popout", u"弹出为窗口", u"Pop out"},
    {u"dock_collapse", u"收起", u"Collapse"},
    {u"dock_bottom", u"吸附底部", u"Dock below"},
    {u"dock_right", u"吸附右侧", u"Dock right"},
    {u"dock_left", u"吸附左侧", u"Dock left"},
    {u"dock_free", u"分离", u"Detach"},
    {u"dock_mode", u"吸附位置", u"Docking"},
    {u"kb_projects", u"项目", u"Projects"},
    {u"kb_target", u"当前项目", u"Current project"},
    {u"kb_live", u"本次会议（实时）", u"This meeting (live)"},
    {u"kb_save_meeting", u"存入本次会议", u"Save this meeting"},
    {u"kb_hint", u"先在「知识库」页拖入资料，问题会据此自动回答",
     u"Drop reference files into the Knowledge base tab; questions get answered from them"},
    {u"finalize_empty", u"还没有可整理的内容", u"Nothing to finalize yet"},
    {u"clear_title", u"清空转录文本", u"Clear Transcript"},
    {u"clear_msg", u"是否在清空前保存一份？", u"Save before clearing?"},
    {u"save_clear", u"保存并清空", u"Save & Clear"},
    {u"direct_clear", u"直接清空", u"Clear"},
    {u"cancel", u"取消", u"Cancel"},
    {u"waiting", u"等待音频…", u"Waiting for audio…"},
    // The "apple" engine is the on-device recognizer, whisper.cpp on Linux.
    {u"engine_apple", u"Whisper", u"Whisper"},
    {u"engine_qwen", u"精细模型", u"Precise model"},
    {u"engine_basic", u"基础模型", u"Basic model"},
    {u"no_api_key", u"[AI] 未配置：托盘图标 → 设置 → 测试 API，或开启本机模型兜底",
     u"[AI] not configured: tray icon → Settings → Test API, or enable the on-device model "
     u"fallback"},
    {u"ai_section", u"AI（翻译 / 笔记 / 问答）", u"AI (translation / notes / Q&A)"},
    {u"backend_ai", u"AI（API / 本机模型）", u"AI (API / on-device model)"},
}};

// Word choices of Taiwan and Hong Kong that the character conversion leaves in their
// mainland form; applied in order after it.
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 14> kHantFixups{{
    {u"軟件", u"軟體"},
    {u"設置", u"設定"},
    {u"信息", u"資訊"},
    {u"數據", u"資料"},
    {u"網絡", u"網路"},
    {u"默認", u"預設"},
    {u"視頻", u"影片"},
    {u"字號", u"字級"},
    {u"鼠標", u"滑鼠"},
    {u"打開", u"開啟"},
    {u"服務商", u"服務供應商"},
    {u"導入", u"匯入"},
    {u"導出", u"匯出"},
    {u"識別", u"辨識"},
}};
// The shorter list for "zh-HK": 軟件, 數據, 網絡, 字號 and 識別 stay as converted. The two lists are
// separate, so a pair meant for both must be added to both.
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 9> kHkFixups{{
    {u"設置", u"設定"},
    {u"信息", u"資訊"},
    {u"默認", u"預設"},
    {u"視頻", u"影片"},
    {u"鼠標", u"滑鼠"},
    {u"打開", u"開啟"},
    {u"服務商", u"服務供應商"},
    {u"導入", u"匯入"},
    {u"導出", u"匯出"},
}};

// Both maps are filled from the same rows, so they hold the same keys.
struct Builtin {
    QHash<QString, QString> zh;
    QHash<QString, QString> en;
};

const Builtin& builtin() {
    // Built once on first use and constant afterwards, so it is read without the state's mutex.
    static const Builtin table = [] {
        Builtin built;
        for (const auto& text : kBuiltinTexts) {
            built.zh.insert(QString::fromUtf16(text.key), QString::fromUtf16(text.zh));
            built.en.insert(QString::fromUtf16(text.key), QString::fromUtf16(text.en));
        }
        return built;
    }();
    return table;
}

// Simplified to Traditional characters through OpenCC; its converter is not reentrant.
class HanConverter {
public:
    // Without OpenCC's library the converter is not opened, as when its data is missing.
    HanConverter()
        : handle_(pelnor::EngineLibrary::open(PELNOR_OPENCC_LIBRARY)
                      ? reinterpret_cast<opencc_t>(-1)
                      : opencc_open(OPENCC_DEFAULT_CONFIG_SIMP_TO_TRAD)) {}
    ~HanConverter() {
        // A converter that was not opened has no handle to close.
        if (valid()) {
            opencc_close(handle_);
        }
    }
    // A copy would close the same handle a second time.
    HanConverter(const HanConverter&) = delete;
    HanConverter& operator=(const HanConverter&) = delete;

    // The converted text; nothing when the converter could not be opened or failed.
    std::optional<QString> convert(const QString& text) {
        // Held through the whole conversion, because all callers share the one handle.
        QMutexLocker lock(&mutex_);
        if (!valid()) {
            return std::nullopt;
        }
        QByteArray utf8 = text.toUtf8();
        // The length is in UTF-8 bytes, not in characters of `text`.
        char* converted = opencc_convert_utf8(handle_, utf8.constData(), utf8.size());
        if (converted == nullptr) {
            return std::nullopt;
        }
        QString result = QString::fromUtf8(converted);
        // OpenCC allocated the buffer, so its own function must free it, and only after `fromUtf8`
        // has copied the bytes.
        opencc_convert_utf8_free(converted);
        return result;
    }

private:
    // OpenCC reports a failed open as -1 cast to the handle type, not as null.
    bool valid() const { return handle_ != reinterpret_cast<opencc_t>(-1); }

    QMutex mutex_;
    opencc_t handle_;
};

// What all threads share; every access to the other members must hold `mutex`.
struct State {
    QMutex mutex;
    QString lang = QStringLiteral("en");
    // Without a value until the first lookup loads it; an empty table means it was loaded or set
    // and has no rows.
    std::optional<L10n::TranslationsTable> table;
    // Keyed by the text before conversion, one cache per variant, so a change of language need not
    // clear them. Entries are not removed, so texts with ever new variable parts make the cache
    // grow.
    QHash<QString, QString> hantCache;
    QHash<QString, QString> hkCache;
};

// Constructed on first use, so a text may be asked for during static initialization too.
State& state() {
    static State instance;
    return instance;
}

const QRegularExpression& digitsPattern() {
    // Unicode digits, as the table's "#"-templates count them.
    static const QRegularExpression pattern(QStringLiteral("\\d+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT(pattern.isValid());
    return pattern;
}

QString trimLeadingBlanks(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && isBlank(text[begin])) {
        ++begin;
    }
    return text.mid(begin);
}

// These codes are served by the two sides of a literal itself; any other code needs the
// translations table.
bool isChineseOrEnglish(const QString& lang) {
    return lang == u"zh" || lang == u"en" || lang == u"zh-Hant" || lang == u"zh-HK";
}

bool isTraditional(const QString& lang) {
    return lang == u"zh-Hant" || lang == u"zh-HK";
}

// Looks in the variant's cache, then converts the characters and applies the variant's word list.
// For example 设置 becomes 設置 and then 設定, while 识别 ends as 辨識 for "zh-Hant" but stays 識別 for
// "zh-HK".
QString traditionalIn(const QString& text, const QString& lang) {
    const bool hk = lang == u"zh-HK";
    auto& shared = state();
    {
        // Released before the conversion, so that other threads can read the state meanwhile. Two
        // threads may then convert the same text, and the later insert merely stores the same
        // result again.
        QMutexLocker lock(&shared.mutex);
        auto& cache = hk ? shared.hkCache : shared.hantCache;
        if (auto hit = cache.constFind(text); hit != cache.constEnd()) {
            return *hit;
        }
    }
    static HanConverter converter;
    // Without a working converter the text goes on unconverted, still passes through the word list
    // and is cached like any other, so it is not tried again.
    QString result = converter.convert(text).value_or(text);
    if (result.isEmpty()) {
        result = text;
    }
    if (hk) {
        for (const auto& [from, to] : kHkFixups) {
            result.replace(QString::fromUtf16(from), QString::fromUtf16(to));
        }
    } else {
        for (const auto& [from, to] : kHantFixups) {
            result.replace(QString::fromUtf16(from), QString::fromUtf16(to));
        }
    }
    QMutexLocker lock(&shared.mutex);
    (hk ? shared.hkCache : shared.hantCache).insert(text, result);
    return result;
}

// Looks for the exact text first, then for a template with each run of digits replaced by "#". "3
// files, 12 chunks" is looked up as "# files, # chunks"; a row "# Dateien, # Abschnitte" then
// gives "3 Dateien, 12 Abschnitte". Without a row the English text comes back unchanged.
QString translatedEnglishIn(const QString& text, const QString& lang) {
    // The copy shares its data with the stored table and keeps the iterators below valid if that
    // table is replaced meanwhile.
    const L10n::TranslationsTable table = L10n::translationsTable();
    auto language = table.constFind(lang);
    if (language == table.constEnd()) {
        return text;
    }
    // Comes before the template, so a row with fixed digits wins over a "#" row.
    if (auto exact = language->constFind(text); exact != language->constEnd()) {
        return *exact;
    }
    QStringList numbers;
    QString templateName;
    qsizetype copied = 0;
    for (auto matches = digitsPattern().globalMatch(text); matches.hasNext();) {
        auto match = matches.next();
        templateName += text.mid(copied, match.capturedStart() - copied) + u'#';
        copied = match.capturedEnd();
        numbers << match.captured();
    }
    if (numbers.isEmpty()) {
        return text;
    }
    // The text after the last number belongs to the template as well.
    templateName += text.mid(copied);
    auto found = language->constFind(templateName);
    if (found == language->constEnd()) {
        return text;
    }
    QString value = *found;
    // Numbers go in from left to right, and digits hold no "#", so each search finds the next free
    // place. Numbers beyond the row's places are dropped.
    for (const QString& number : numbers) {
        qsizetype hash = value.indexOf(u'#');
        if (hash < 0) {
            break;
        }
        value.replace(hash, 1, number);
    }
    return value;
}

// Declared ahead because the tail of a literal may be bilingual itself: `tailOf` calls back here.
// Each tail is shorter than the text it came from, so the recursion ends.
QString textIn(const QString& text, const QString& lang);

// The halves of a bilingual literal: its Chinese side with the tail, its English side and the
// English side's tail (": " and the tail worded in `lang`, or nothing).
struct Sides {
    QString chinese;
    QString english;
    // Kept apart from `english`, so that the table is searched for the fixed words without their
    // variable part.
    QString englishTail;
};

// The side after the slash at `slash`, trimmed; a literal that ends in ": " is followed by its
// variable part at the call site, so the trim must not take the blank of that ": " away.
QString rightOf(const QString& text, qsizetype slash) {
    const QString raw = text.mid(slash + 1);
    QString right = trimBlanks(raw);
    // " Open failed: " is trimmed to "Open failed:" and gets its blank back; without it the
    // callers' search for ": " would miss the colon.
    if (right.endsWith(u':') && trimLeadingBlanks(raw).startsWith(right + u' ')) {
        right += u' ';
    }
    return right;
}

// ": " and the tail after the first ": " of `right` worded in `lang`, or nothing without one.
QString tailOf(const QString& right, qsizetype colon, const QString& lang) {
    // `colon` is the result of `indexOf`, negative when there is no ": ".
    if (colon < 0) {
        return {};
    }
    const QString raw = right.mid(colon + 2);
    QString localized = textIn(raw, lang);
    // A tail that is no bilingual literal may still be plain English with a row of its own in the
    // table.
    if (!isChineseOrEnglish(lang) && localized == raw) {
        localized = translatedEnglishIn(raw, lang);
    }
    return QStringLiteral(": ") + localized;
}

// A side that holds its own colon gets no tail.
bool takesTail(const QString& side) {
    return !side.contains(u'：') && !side.contains(QStringLiteral(": "));
}

// The HTTP status that leads an English side ("401 API key invalid"), with its blank: it
// belongs to both sides, and the Chinese one does not repeat it.
QString statusCodeOf(const QString& left) {
    static const QRegularExpression status(QStringLiteral("^[1-5][0-9][0-9] "));
    // "401 API key invalid" gives "401 "; without a match the capture is empty, so callers can
    // prepend it unconditionally.
    return status.match(left).captured();
}

// The core library's texts come English side first ("invalid file name / 文件名无效: x"): the
// split is at the last "/ " before the first CJK text whose right side is Chinese up to its
// ": ", so an English side may hold slashes of its own.
std::optional<Sides> englishFirst(const QString& text, const QString& lang) {
    // Traced on "read / write failed / 读写失败: x": the first slash qualifies, since Chinese follows
    // before the ": ", but the second replaces it. The sides become "read / write failed" and
    // "读写失败: x", with ": x" as the English tail.
    std::optional<qsizetype> split;
    for (qsizetype slash = text.indexOf(QStringLiteral("/ ")); slash >= 0;
         slash = text.indexOf(QStringLiteral("/ "), slash + 1)) {
        const QString left = trimBlanks(text.left(slash));
        // Every later slash would have this Chinese on its left too, so the search can stop.
        if (L10n::isCjk(left)) {
            break;
        }
        const QString right = rightOf(text, slash);
        // Without a ": " the index is -1 and `left` returns the whole side. Chinese found only
        // after the ": " belongs to the variable part and does not count.
        if (!left.isEmpty() && L10n::isCjk(right.left(right.indexOf(QStringLiteral(": "))))) {
            split = slash;
        }
    }
    if (!split) {
        return std::nullopt;
    }
    const QString left = trimBlanks(text.left(*split));
    const QString right = rightOf(text, *split);
    const qsizetype colon = right.indexOf(QStringLiteral(": "));
    const QString tail = tailOf(right, colon, lang);
    return Sides{statusCodeOf(left) + right.left(colon) + tail, left,
                 takesTail(left) ? tail : QString()};
}

// The usual order, Chinese side first ("新项目名称 / New project name"): the split is at the
// first "/ " with Chinese on its left and English up to its ": " on its right.
std::optional<Sides> chineseFirst(const QString& text, const QString& lang) {
    // In "读 / 写 / Read and write" the first slash is passed over, because its right side still
    // holds Chinese; the second gives "读 / 写" and "Read and write".
    for (qsizetype slash = text.indexOf(QStringLiteral("/ ")); slash >= 0;
         slash = text.indexOf(QStringLiteral("/ "), slash + 1)) {
        const QString left = trimBlanks(text.left(slash));
        const QString right = rightOf(text, slash);
        if (left.isEmpty() || !L10n::isCjk(left) || right.isEmpty()) {
            continue;
        }
        const qsizetype colon = right.indexOf(QStringLiteral(": "));
        const QString english = colon < 0 ? right : right.left(colon);
        // Only the part before the ": " must be free of Chinese, so "打开失败 / Open failed: 文件" still
        // splits and keeps its Chinese tail.
        if (english.isEmpty() || L10n::isCjk(english)) {
            continue;
        }
        const QString tail = tailOf(right, colon, lang);
        return Sides{takesTail(left) ? left + tail : left, english, tail};
    }
    return std::nullopt;
}

QString textIn(const QString& text, const QString& lang) {
    // The order matters. In "invalid / 无效: a / b" the Chinese-first search would take the second
    // slash, with "invalid / 无效: a" on its left; the English-first search finds the right one.
    std::optional<Sides> sides = englishFirst(text, lang);
    if (!sides) {
        sides = chineseFirst(text, lang);
    }
    if (!sides) {
        // A text that is not bilingual is returned as it is, whatever the language.
        return text;
    }
    if (lang == u"zh") {
        return sides->chinese;
    }
    if (isTraditional(lang)) {
        // The tail is already part of the Chinese side, so it is converted along with it.
        return traditionalIn(sides->chinese, lang);
    }
    if (lang == u"en") {
        return sides->english + sides->englishTail;
    }
    return translatedEnglishIn(sides->english, lang) + sides->englishTail;
}

// Fills "%@", "%d", "%ld", "%lld", their positional forms "%N$…" and "%%"; nothing else of
// printf is interpreted. A placeholder without an argument becomes empty.
QString fill(const QString& format, const QStringList& args) {
    QString out;
    out.reserve(format.size());
    // Counts only placeholders without a position; a positional one does not advance it. "%2$@
    // (%1$d)" with "3" and "a" gives "a (3)".
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%" at the very end has nothing to introduce and is copied.
        if (format[i] != u'%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        std::optional<qsizetype> position;
        qsizetype digitsEnd = j;
        // `isDigit` accepts digits of every script, so the second test limits positions to ASCII.
        while (digitsEnd < format.size() && format[digitsEnd].isDigit() &&
               format[digitsEnd].unicode() < 128) {
            ++digitsEnd;
        }
        // Digits count as a position only before a "$" and from 1 up; otherwise `j` stays on the
        // first digit, and "%5d" is copied literally.
        if (digitsEnd > j && digitsEnd < format.size() && format[digitsEnd] == u'$') {
            bool ok = false;
            qsizetype n = format.mid(j, digitsEnd - j).toLongLong(&ok);
            if (ok && n >= 1) {
                position = n - 1;
                j = digitsEnd + 1;
            }
        }
        qsizetype end = -1;
        if (j < format.size() && format[j] == u'@') {
            end = j + 1;
        } else {
            qsizetype k = j;
            // At most two "l" are skipped, which covers "%ld" and "%lld".
            while (k < format.size() && k - j < 2 && format[k] == u'l') {
                ++k;
            }
            if (k < format.size() &&
                (format[k] == u'd' || format[k] == u'i' || format[k] == u'u')) {
                end = k + 1;
            }
        }
        if (end < 0) {
            // Only the "%" is copied here; the loop takes the following characters as ordinary
            // text, so "50% off" stays whole.
            out += format[i];
            continue;
        }
        qsizetype index = position ? *position : next++;
        if (index < args.size()) {
            out += args[index];
        }
        // The loop's own increment then lands just after the placeholder. Inserted arguments are
        // not scanned again, so a "%@" within one stays as text.
        i = end - 1;
    }
    return out;
}

} // namespace

QString L10n::lang() {
    auto& shared = state();
    QMutexLocker lock(&shared.mutex);
    return shared.lang;
}

// Stores the code as given. It is later compared exactly, so it should have the form
// `interfaceLanguage` returns: "zh-HK", not "zh-hk".
void L10n::setLang(const QString& code) {
    auto& shared = state();
    QMutexLocker lock(&shared.mutex);
    shared.lang = code;
}

QString L10n::text(const QString& text) {
    return textIn(text, lang());
}

QString L10n::pair(const QString& zh, const QString& en, const QStringList& args) {
    const QString current = lang();
    QString pick;
    if (current == u"zh") {
        pick = zh;
    } else if (isTraditional(current)) {
        pick = traditionalIn(zh, current);
    } else if (current == u"en") {
        pick = en;
    } else {
        pick = translatedEnglishIn(en, current);
    }
    // Filled last, so the cache and the table are searched by the format and not by each filled
    // text. Without arguments the format is not interpreted, and "%%" stays double.
    return args.isEmpty() ? pick : fill(pick, args);
}

// Tries the language's own built-in text, for Traditional Chinese the converted Chinese one, then
// the translations table, then English. An unknown key comes back as itself.
QString L10n::key(const QString& key) {
    const QString current = lang();
    const Builtin& table = builtin();
    if (current == u"zh" || current == u"en") {
        const auto& own = current == u"zh" ? table.zh : table.en;
        if (auto hit = own.constFind(key); hit != own.constEnd()) {
            return *hit;
        }
    }
    if (isTraditional(current)) {
        if (auto hit = table.zh.constFind(key); hit != table.zh.constEnd()) {
            return traditionalIn(*hit, current);
        }
    }
    if (current != u"zh" && current != u"en") {
        const TranslationsTable translations = translationsTable();
        if (auto language = translations.constFind(current); language != translations.constEnd()) {
            // The "t:" prefix keeps short keys apart from the English texts that are keys of the
            // same table.
            if (auto hit = language->constFind(QStringLiteral("t:") + key);
                hit != language->constEnd()) {
                return *hit;
            }
        }
    }
    if (auto hit = table.en.constFind(key); hit != table.en.constEnd()) {
        return *hit;
    }
    return key;
}

// Reduces a hyphenated language tag to a code the interface has, ignoring case: "zh-TW" gives
// "zh-Hant", "de-AT" gives "de", and both an empty tag and "pt-BR" give "en".
QString L10n::interfaceLanguage(const QString& identifier) {
    QStringList pieces = identifier.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return QStringLiteral("en");
    }
    for (QString& piece : pieces) {
        piece = piece.toLower();
    }
    const QStringList later = pieces.mid(1);
    auto anyOf = [&](std::initializer_list<const char16_t*> wanted) {
        for (const char16_t* w : wanted) {
            if (later.contains(QString::fromUtf16(w))) {
                return true;
            }
        }
        return false;
    };
    const QString& first = pieces.front();
    if (first == u"zh") {
        if (later.isEmpty()) {
            return QStringLiteral("zh");
        }
        // The region is tested before the script, so "zh-Hant-HK" gives "zh-HK" and not "zh-Hant".
        if (anyOf({u"hk", u"mo"})) {
            return QStringLiteral("zh-HK");
        }
        if (anyOf({u"hant", u"tw"})) {
            return QStringLiteral("zh-Hant");
        }
        return QStringLiteral("zh");
    }
    if (first == u"yue") {
        // Cantonese reads as Hong Kong Chinese unless the tag asks for Simplified: "yue" gives
        // "zh-HK", "yue-Hans" gives "zh".
        if (!later.isEmpty() && anyOf({u"hans", u"cn"})) {
            return QStringLiteral("zh");
        }
        return QStringLiteral("zh-HK");
    }
    static const QStringList others{
        QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("de"),
        QStringLiteral("fr"), QStringLiteral("ru"), QStringLiteral("es")};
    return others.contains(first) ? first : QStringLiteral("en");
}

// Converts whatever the current language is; every language but "zh-HK" gets the "zh-Hant" word
// list.
QString L10n::traditional(const QString& text) {
    return traditionalIn(text, lang());
}

QString L10n::translatedEnglish(const QString& text) {
    return translatedEnglishIn(text, lang());
}

// True as soon as one character is kana or a common ideograph. Hangul and fullwidth punctuation do
// not count, so "：" alone is not taken for Chinese.
bool L10n::isCjk(const QString& text) {
    // Both ranges lie in the basic plane, so a surrogate half never falls in them.
    for (QChar c : text) {
        char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF)) {
            return true;
        }
    }
    return false;
}

// Expects one object per language, with English texts or "t:" keys as names and strings as values.
// It is all or nothing: one value of another type yields an empty table, not a partial one.
L10n::TranslationsTable L10n::parseTranslationsTable(const QByteArray& json) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    TranslationsTable table;
    const QJsonObject root = document.object();
    for (auto language = root.begin(); language != root.end(); ++language) {
        if (!language->isObject()) {
            return {};
        }
        QHash<QString, QString> rows;
        const QJsonObject members = language->toObject();
        for (auto member = members.begin(); member != members.end(); ++member) {
            if (!member->isString()) {
                return {};
            }
            rows.insert(member.key(), member->toString());
        }
        table.insert(language.key(), std::move(rows));
    }
    return table;
}

L10n::TranslationsTable L10n::translationsTable() {
    auto& shared = state();
    QMutexLocker lock(&shared.mutex);
    // Loaded under the lock, so only one thread reads the resource. A failed read stores an empty
    // table, which keeps later lookups from trying again.
    if (!shared.table) {
        QFile file(QStringLiteral(":/translations.json"));
        shared.table = file.open(QIODevice::ReadOnly) ? parseTranslationsTable(file.readAll())
                                                      : TranslationsTable{};
    }
    return *shared.table;
}

// Replaces the table for later lookups; set before the first one, it keeps the resource from being
// read. Copies already handed out keep their old rows.
void L10n::useTranslationsTable(TranslationsTable table) {
    auto& shared = state();
    QMutexLocker lock(&shared.mutex);
    shared.table = std::move(table);
}

} // namespace corvela
