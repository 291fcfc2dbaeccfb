/*
 * Holds the demo's sample meeting and its surroundings as fixed texts and assembles them for a
 * language. Everything turns on one test: "en" gives the English sample, and any other code gives
 * the Chinese one. script() fills a whole Script in one of two parallel branches, sampleRecords()
 * takes its project name from there, and speakerNames() follows the language spoken rather than
 * the one read. Many strings repeat one another across notes, documents, records and questions, so
 * an edit in one place usually needs the same edit in its counterparts and in the other language.
 */
#include "launch/DemoScript.h"

namespace corvela::Demo {

namespace {

// The one place that decides which sample is used. The match is exact, so "en-US" or "EN" gives
// the Chinese sample.
bool english(const QString& language) {
    return language == QStringLiteral("en");
}

// The six lines in both languages, Chinese first: the English sample speaks Chinese and
// translates into English, the Chinese sample the other way round.
struct Bilingual {
    const char* zh;
    const char* en;
};

// The third and fifth lines come back word for word as the two questions in script(), in both
// languages, so they must be changed together.
constexpr Bilingual kLines[] = {
    {"我们先看第三季度路线图，端侧模型十月发布。",
     "Let's start with the Q3 roadmap; the on-device model ships in October."},
    {"测试版反馈里，续航是大家最在意的问题。",
     "In the beta feedback, battery life is what people care about most."},
    {"发布时能支持日语字幕吗？", "Can we support Japanese captions by the launch?"},
    {"语音框架已经支持日语，翻译还需要日语语言包。",
     "The speech framework already supports it; translation needs the language pack."},
    {"隐私审查由谁负责？", "Who owns the privacy review?"},
    {"我周五之前把数据流图发出来。", "I'll send out the data-flow diagram by Friday."},
};

// Markdown that sums up the spoken lines: the decision answers the third line, and the two open
// tasks come from the last two. The "- [ ]" prefix marks a task not yet done.
const char* const kEnglishNotes = "## Key points\n"
                                  "- The on-device model ships in October.\n"
                                  "- Battery life is the top concern from the beta.\n"
                                  "- Japanese captions are supported; translation needs the "
                                  "language pack.\n"
                                  "\n"
                                  "## Decisions\n"
                                  "- Launch with Japanese captions.\n"
                                  "\n"
                                  "## Action items\n"
                                  "- [ ] Send out the data-flow diagram by Friday\n"
                                  "- [ ] Settle who owns the privacy review\n";

// Mirrors the English notes section by section and item by item, so both samples show the same
// content.
const char* const kChineseNotes = "## 要点\n"
                                  "- 端侧模型十月发布。\n"
                                  "- 测试版反馈中续航最受关注。\n"
                                  "- 日语字幕已支持，翻译需要语言包。\n"
                                  "\n"
                                  "## 决定\n"
                                  "- 发布时支持日语字幕。\n"
                                  "\n"
                                  "## 待办\n"
                                  "- [ ] 周五前发出数据流图\n"
                                  "- [ ] 确定隐私审查的负责人\n";

// The second-level heading here is also the last field of the first question in script(). Renaming
// it in one place alone would leave that question naming a section the document lacks.
const char* const kEnglishKbDoc =
    "# Language support review\n"
    "\n"
    "## Language support\n"
    "\n"
    "- Recognition on device: English, Chinese, Japanese and Korean.\n"
    "- Translation pairs: English and Chinese, English and Japanese, English and Korean; "
    "each language pack downloads on first use.\n"
    "\n"
    "Japanese and Korean recognition confirmed on device; translation packs download on "
    "first use.\n";

// Same structure as the English document; its heading "语言支持" is the one the first Chinese question
// names.
const char* const kChineseKbDoc = "# 语言支持评审\n"
                                  "\n"
                                  "## 语言支持\n"
                                  "\n"
                                  "- 端侧识别：英语、中文、日语、韩语。\n"
                                  "- 翻译语言对：英中、英日、英韩；语言包首次使用时下载。\n"
                                  "\n"
                                  "日语、韩语端侧识别确认可用；翻译语言包首次使用时下载。\n";

// A saved record in file form. Its project, location and title repeat script.project,
// script.location and script.recordName, and its start time matches the 1500 in that file name.
// The field labels are bilingual in both samples; only the values and the notes change with the
// language.
const char* const kEnglishRecord = "# Language support review\n"
                                   "\n"
                                   "- 项目 / Project: Product review\n"
                                   "- 时间 / Time: 2026-10-24 15:00 – 2026-10-24 15:40\n"
                                   "- 地点 / Location: Toronto, Canada\n"
                                   "\n"
                                   "## 笔记 / Notes\n"
                                   "\n"
                                   "- Japanese and Korean recognition confirmed on device.\n"
                                   "- Translation packs download on first use.\n";

// The two notes at the end contain the Chinese quotes used by the demo's project answers, so their
// wording has to stay in line with those.
const char* const kChineseRecord = "# 语言支持评审\n"
                                   "\n"
                                   "- 项目 / Project: 产品评审\n"
                                   "- 时间 / Time: 2026-10-24 15:00 – 2026-10-24 15:40\n"
                                   "- 地点 / Location: 多伦多, 加拿大\n"
                                   "\n"
                                   "## 笔记 / Notes\n"
                                   "\n"
                                   "- 日语、韩语端侧识别确认可用。\n"
                                   "- 翻译语言包首次使用时下载。\n";

} // namespace

// Fills the lines first, since both samples share them, then sets the remaining fields in one of
// two branches. The English branch returns early, so a field added to one branch must be added to
// the other, or it keeps its default in one language.
Script script(const QString& language) {
    Script script;
    const bool en = english(language);
    for (const Bilingual& line : kLines) {
        const QString zh = QString::fromUtf8(line.zh);
        const QString enText = QString::fromUtf8(line.en);
        // The spoken text goes first and its translation second. For "en" the first pair is the
        // Chinese sentence followed by "Let's start with the Q3 roadmap…"; for any other language
        // the two are swapped.
        script.lines.push_back({en ? zh : enText, en ? enText : zh});
    }
    if (en) {
        script.target = QStringLiteral("en");
        script.project = QStringLiteral("Product review");
        // Speech still being recognized, so it is in the spoken language, Chinese here, and not in
        // the target language.
        script.partial = QStringLiteral("下一项是 Mac 版定价…");
        script.notes = QString::fromUtf8(kEnglishNotes);
        // The first answer is flagged true, carries the marker [1] and names a heading of the
        // document below; the second is flagged false and has neither marker nor heading.
        script.questions = {
            {QStringLiteral("Can we support Japanese captions by the launch?"),
             QStringLiteral("Yes. Japanese recognition runs on device, and translation needs the "
                            "Japanese language pack, which downloads on first use [1]."),
             true, QStringLiteral("Language support")},
            {QStringLiteral("Who owns the privacy review?"),
             QStringLiteral("No owner was named in the meeting; a colleague sends out the "
                            "data-flow diagram by Friday."),
             false, QString()},
        };
        script.kbDocName = QStringLiteral("Language support review.md");
        script.kbDoc = QString::fromUtf8(kEnglishKbDoc);
        // The title part equals the document's name and the heading of the record text, and the
        // time in front agrees with the record's time line.
        script.recordName = QStringLiteral("2026-10-24 1500 Language support review.md");
        script.record = QString::fromUtf8(kEnglishRecord);
        script.location = QStringLiteral("Toronto, Canada");
        return script;
    }
    // Reached for every code but "en", so an unknown language also gets Simplified Chinese as its
    // target.
    script.target = QStringLiteral("zh-Hans");
    script.project = QStringLiteral("产品评审");
    // English, because this sample's speakers talk in English and read Chinese.
    script.partial = QStringLiteral("Next item is pricing for the Mac version…");
    script.notes = QString::fromUtf8(kChineseNotes);
    script.questions = {
        {QStringLiteral("发布时能支持日语字幕吗？"),
         QStringLiteral("可以。日语识别在端侧运行，翻译需要日语语言包，首次使用时下载 [1]。"), true,
         QStringLiteral("语言支持")},
        {QStringLiteral("隐私审查由谁负责？"),
         QStringLiteral("会上没有确定负责人；一位同事周五前发出数据流图。"), false, QString()},
    };
    script.kbDocName = QStringLiteral("语言支持评审.md");
    script.kbDoc = QString::fromUtf8(kChineseKbDoc);
    script.recordName = QStringLiteral("2026-10-24 1500 语言支持评审.md");
    script.record = QString::fromUtf8(kChineseRecord);
    script.location = QStringLiteral("多伦多, 加拿大");
    return script;
}

// Returns six short records: three in the script's own project, two among the interviews and one
// in the weekly project. The entries are grouped by project and their second field is not in
// ascending order, so a caller cannot rely on the list being sorted by it.
std::vector<SampleRecord> sampleRecords(const QString& language) {
    const bool en = english(language);
    // Builds a whole script for its project name alone, which keeps these records in the same
    // project as the main sample.
    const QString project = script(language).project;
    const QString interviews =
        en ? QStringLiteral("Customer interviews") : QStringLiteral("客户访谈");
    const QString weekly = en ? QStringLiteral("Weekly sync") : QStringLiteral("周会");
    // Chooses between plain UTF-8 literals at run time. Inside the lambda the parameter english
    // hides the function of that name, so the captured en decides.
    auto pick = [en](const char* english, const char* chinese) {
        return QString::fromUtf8(en ? english : chinese);
    };
    // The first record's text is also the pricing quote of the demo's second project answer, in
    // both languages, so the two must read the same.
    return {
        {project, 0, QStringLiteral("1030"), pick("Pricing discussion", "定价讨论"),
         pick("One-time purchase on the Mac; the price is set next week.",
              "Mac 版一次性买断，价格下周定。")},
        {project, 1, QStringLiteral("1500"), pick("Privacy review prep", "隐私审查准备"),
         pick("A colleague finishes the data-flow diagram by Friday.",
              "一位同事周五前完成数据流图。")},
        {project, 5, QStringLiteral("0930"), pick("Beta feedback", "测试版反馈"),
         pick("Battery life is the top complaint; recognition releases the microphone when "
              "paused.",
              "续航是最大的抱怨；暂停时识别会释放麦克风。")},
        {interviews, 2, QStringLiteral("1400"), pick("Clinic front desk", "诊所前台"),
         pick("They want captions on the waiting-room screen in two languages.",
              "他们希望候诊室屏幕上显示双语字幕。")},
        {interviews, 9, QStringLiteral("1100"), pick("Law firm intake", "律所接待"),
         pick("Names must be right: a vocabulary per client matters most.",
              "名字必须准确：每个客户一份词汇表最重要。")},
        {weekly, 3, QStringLiteral("0900"), pick("Week 45", "第 45 周"),
         pick("Launch checklist is two items short: screenshots and the privacy page.",
              "发布清单还差两项：截图和隐私页面。")},
    };
}

// Gives two names; the choice runs opposite to the reading language, as with the first element of
// each line pair in script().
std::vector<QString> speakerNames(const QString& language) {
    // The English sample speaks Chinese, so its speakers carry Chinese names.
    if (english(language)) {
        return {QStringLiteral("林晓"), QStringLiteral("陈伟")};
    }
    return {QStringLiteral("Alex"), QStringLiteral("Sam")};
}

} // namespace corvela::Demo
