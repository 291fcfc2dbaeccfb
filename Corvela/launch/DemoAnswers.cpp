/*
 * Composes two finished answers for the demo project out of fixed texts. The language selects one
 * of two text tables, the demo script supplies the project and record names that the sources point
 * to, and answer() assembles the parts. The quotes repeat sentences of the demo's records, so a
 * change to the wording there has to be made here too.
 */
#include "launch/DemoAnswers.h"

#include "launch/DemoScript.h"

#include <QDateTime>
#include <QUuid>

namespace corvela::Demo {

namespace {

// One language's wording, filled by position in the two constants below, so a new field must go to
// the same place in both.
struct Texts {
    const char* firstQuestion;
    const char* firstAnswer;
    const char* firstQuote;
    const char* secondQuestion;
    const char* secondAnswer;
    const char* pricingQuote;
    const char* packsQuote;
};

// The markers [1] and [2] in an answer count its sources from one, in the order in which
// projectAnswers lists them.
constexpr Texts kEnglish{
    "Did we decide to launch with Japanese captions?",
    "Yes. The language support review confirmed Japanese recognition on device, so the launch "
    "includes Japanese captions [1].",
    "Japanese and Korean recognition confirmed on device",
    "What is still open before the launch?",
    "- **Mac pricing**: a one-time purchase, with the price set next week [1].\n"
    "- **Privacy review**: the data-flow diagram is due by Friday, and the translation packs "
    "still have to be checked on first use [2].",
    "One-time purchase on the Mac; the price is set next week.",
    "Translation packs download on first use",
};

constexpr Texts kChinese{
    "发布时支持日语字幕，这件事定了吗？",
    "定了。语言支持评审确认日语可以在端侧识别，发布时支持日语字幕 [1]。",
    "日语、韩语端侧识别确认可用",
    "发布前还有哪些事没定？",
    "- **Mac 版定价**：一次性买断，价格下周定 [1]。\n"
    "- **隐私审查**：数据流图周五前完成，翻译语言包首次使用时的下载还要检查 [2]。",
    "Mac 版一次性买断，价格下周定。",
    "翻译语言包首次使用时下载",
};

// Takes the texts as UTF-8 and makes a new id at each call, so two runs never share ids.
ProjectAnswer answer(const char* question, const char* text, QList<ProjectAnswer::Source> sources,
                     const QDateTime& date) {
    ProjectAnswer made;
    made.id = QUuid::createUuid();
    made.question = QString::fromUtf8(question);
    made.answer = QString::fromUtf8(text);
    made.sources = std::move(sources);
    made.fromKb = true;
    made.date = date;
    return made;
}

} // namespace

std::vector<ProjectAnswer> projectAnswers(const QString& language,
                                          const std::optional<QString>& newestRecord,
                                          std::chrono::system_clock::time_point now) {
    const Script sample = script(language);
    // The script uses the same test, "en" or anything else, so names and texts come out in the
    // same language.
    const Texts& texts = language == u"en" ? kEnglish : kChinese;
    // The clock's own precision may be finer than the milliseconds QDateTime takes, hence the
    // cast. With now at 12:00, the first answer is dated 11:20 and the second 11:22.
    const QDateTime first =
        QDateTime::fromStdTimePoint(std::chrono::time_point_cast<std::chrono::milliseconds>(now))
            .addSecs(-2400);
    // The older answer comes first. In the second one, [1] is the pricing quote from the newest
    // record and [2] the language pack quote from the script's record; swapping the sources would
    // make the markers point to the wrong quotes.
    return {
        answer(texts.firstQuestion, texts.firstAnswer,
               {{sample.project, sample.recordName, QString::fromUtf8(texts.firstQuote)}}, first),
        answer(texts.secondQuestion, texts.secondAnswer,
               {{sample.project, newestRecord.value_or(QString()),
                 QString::fromUtf8(texts.pricingQuote)},
                {sample.project, sample.recordName, QString::fromUtf8(texts.packsQuote)}},
               first.addSecs(120)),
    };
}

} // namespace corvela::Demo
