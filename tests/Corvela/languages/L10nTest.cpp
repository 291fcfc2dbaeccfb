#include "languages/L10n.h"

#include "QtPrinters.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Every test sets the interface language it needs and a small "ja" table.
class L10nTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = L10n::lang();
        L10n::useTranslationsTable(L10n::parseTranslationsTable(R"({
            "ja": {
                "New project name": "新しいプロジェクト名",
                "saved to knowledge base": "ナレッジベースに保存しました",
                "report.pdf": "レポート.pdf",
                "invalid file name": "無効なファイル名",
                "Recorded # minutes": "# 分録音しました",
                "Step # of #": "ステップ # / #",
                "t:clear": "クリア",
                "Global %@ · %@": "全体 %@ · %@"
            }
        })"));
    }
    void TearDown() override {
        L10n::setLang(saved_);
        L10n::useTranslationsTable(L10n::parseTranslationsTable(readResource()));
    }

    static QByteArray readResource() {
        QFile file(QStringLiteral(":/translations.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString in(const char* lang, const QString& text) {
        L10n::setLang(QString::fromUtf8(lang));
        return L10n::text(text);
    }

    QString saved_;
};

struct Split {
    const char* input;
    const char* zh;
    const char* en;
    const char* ja;
};

TEST_F(L10nTest, TextPicksTheSideOfTheInterfaceLanguage) {
    const Split cases[] = {
        {"新项目名称 / New project name", "新项目名称", "New project name", "新しいプロジェクト名"},
        {"  新项目名称  /  New project name  ", "新项目名称", "New project name",
         "新しいプロジェクト名"},
        // The first slash has Chinese on both sides; the second one splits.
        {"查看 / 编辑 / View / Edit", "查看 / 编辑", "View / Edit", "View / Edit"},
        {"导入录音 / 视频 / Import a recording or video", "导入录音 / 视频",
         "Import a recording or video", "Import a recording or video"},
        // Neither side is translated when the English part has no row: it stays English.
        {"已存入知识库 / saved to knowledge base: ", "已存入知识库: ", "saved to knowledge base: ",
         "ナレッジベースに保存しました: "},
        {"已存入知识库 / saved to knowledge base: report.pdf", "已存入知识库: report.pdf",
         "saved to knowledge base: report.pdf", "ナレッジベースに保存しました: レポート.pdf"},
        // A Chinese side that holds its own colon gets no tail.
        {"错误：失败 / error: disk full", "错误：失败", "error: disk full", "error: disk full"},
        // A tail that is bilingual itself is split by the same rule.
        {"会议入库失败 / saving the meeting failed: 磁盘已满 / disk full", "会议入库失败: 磁盘已满",
         "saving the meeting failed: disk full", "saving the meeting failed: disk full"},
        // A line break is not a blank: it stays on its side.
        {"第一行\n / first line\n", "第一行\n", "first line\n", "first line\n"},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(in("zh", input), QString::fromUtf8(c.zh)) << c.input;
        EXPECT_EQ(in("en", input), QString::fromUtf8(c.en)) << c.input;
        EXPECT_EQ(in("ja", input), QString::fromUtf8(c.ja)) << c.input;
    }
}

TEST_F(L10nTest, TextWrittenEnglishSideFirstSplitsTheSame) {
    const Split cases[] = {
        {"invalid file name / 文件名无效: transcripts/x.md", "文件名无效: transcripts/x.md",
         "invalid file name: transcripts/x.md", "無効なファイル名: transcripts/x.md"},
        {"invalid file name / 文件名无效: ", "文件名无效: ", "invalid file name: ",
         "無効なファイル名: "},
        {"  keep at least one project  /  至少保留一个项目  ", "至少保留一个项目",
         "keep at least one project", "keep at least one project"},
        // A Chinese side may hold Latin words, an English side slashes of its own.
        {"API not configured / 未配置或未测试 API", "未配置或未测试 API", "API not configured",
         "API not configured"},
        {"View / Edit / 查看 / 编辑", "查看 / 编辑", "View / Edit", "View / Edit"},
        // An English side that holds its own colon gets no tail; a bilingual tail is split too.
        {"export failed: disk / 导出失败: 磁盘", "导出失败: 磁盘", "export failed: disk",
         "export failed: disk"},
        {"invalid file name / 文件名无效: 新项目名称 / New project name", "文件名无效: 新项目名称",
         "invalid file name: New project name", "無効なファイル名: 新しいプロジェクト名"},
        // The HTTP status that leads the English side stays on the Chinese one too.
        {"401 API key invalid / 无效: Incorrect API key", "401 无效: Incorrect API key",
         "401 API key invalid: Incorrect API key", "401 API key invalid: Incorrect API key"},
        {"2024 plan / 计划", "计划", "2024 plan", "2024 plan"},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(in("zh", input), QString::fromUtf8(c.zh)) << c.input;
        EXPECT_EQ(in("en", input), QString::fromUtf8(c.en)) << c.input;
        EXPECT_EQ(in("ja", input), QString::fromUtf8(c.ja)) << c.input;
    }
    EXPECT_EQ(in("zh-Hant", QStringLiteral("no such project / 项目不存在: 网络")),
              QStringLiteral("項目不存在: 網路"));
}

TEST_F(L10nTest, TextWithoutAValidSplitComesBackUnchangedInEveryLanguage) {
    const char* cases[] = {
        "没有斜杠",
        "新项目/New project", // the slash is not followed by a blank
        "Name / Nom",         // no CJK on the left
        "新项目名称 /",       // ends in a slash
        "新项目名称 / ",      // nothing on the right
        "新项目 / 名称",      // CJK on the right
        "新项目 / : tail",    // empty English part
        "/ 名称",             // nothing before an English-first split
        "Name / : 名称",      // no Chinese side after one
        "한국어 / Korean",    // Hangul is not CJK here
        "「」 / brackets",    // CJK punctuation is not CJK here
        "",
    };
    for (const char* lang : {"zh", "zh-Hant", "zh-HK", "en", "ja", "fr"}) {
        for (const char* c : cases) {
            EXPECT_EQ(in(lang, QString::fromUtf8(c)), QString::fromUtf8(c)) << lang << " " << c;
        }
    }
}

TEST_F(L10nTest, TraditionalVariantsConvertTheChineseSideWithTheirOwnWords) {
    EXPECT_EQ(in("zh-Hant", QStringLiteral("打开设置 / Open settings")),
              QStringLiteral("開啟設定"));
    EXPECT_EQ(in("zh-HK", QStringLiteral("打开设置 / Open settings")), QStringLiteral("開啟設定"));
    // Only the Taiwan list turns 軟件 and 識別 into 軟體 and 辨識.
    EXPECT_EQ(in("zh-Hant", QStringLiteral("软件识别 / software")), QStringLiteral("軟體辨識"));
    EXPECT_EQ(in("zh-HK", QStringLiteral("软件识别 / software")), QStringLiteral("軟件識別"));
    // The tail is converted with the Chinese side.
    EXPECT_EQ(in("zh-Hant", QStringLiteral("导出失败 / export failed: 网络")),
              QStringLiteral("匯出失敗: 網路"));

    L10n::setLang(QStringLiteral("zh-Hant"));
    const QString once = L10n::traditional(QStringLiteral("默认视频"));
    EXPECT_EQ(once, QStringLiteral("預設影片"));
    EXPECT_EQ(L10n::traditional(QStringLiteral("默认视频")), once);
}

TEST_F(L10nTest, TranslatedEnglishCarriesNumbersThroughTemplates) {
    L10n::setLang(QStringLiteral("ja"));
    EXPECT_EQ(L10n::translatedEnglish(QStringLiteral("Recorded 12 minutes")),
              QStringLiteral("12 分録音しました"));
    EXPECT_EQ(L10n::translatedEnglish(QStringLiteral("Step 2 of 4")),
              QStringLiteral("ステップ 2 / 4"));
    // Two numbers, one "#": the second is dropped; one number, two "#": one "#" stays.
    L10n::useTranslationsTable(L10n::parseTranslationsTable(R"({"ja": {"# and #": "#だけ"}})"));
    EXPECT_EQ(L10n::translatedEnglish(QStringLiteral("3 and 4")), QStringLiteral("3だけ"));
    L10n::useTranslationsTable(L10n::parseTranslationsTable(R"({"ja": {"#": "# と #"}})"));
    EXPECT_EQ(L10n::translatedEnglish(QStringLiteral("7")), QStringLiteral("7 と #"));
    // Arabic-Indic digits are digits too.
    EXPECT_EQ(L10n::translatedEnglish(QStringLiteral("٣")), QStringLiteral("٣ と #"));
    // No number, no row, or no table for the language: unchanged.
    EXPECT_EQ(L10n::translatedEnglish(QStringLiteral("Recorded")), QStringLiteral("Recorded"));
    L10n::setLang(QStringLiteral("ko"));
    EXPECT_EQ(L10n::translatedEnglish(QStringLiteral("7")), QStringLiteral("7"));
}

TEST_F(L10nTest, KeyFallsBackFromTheLanguageToEnglishToTheKey) {
    struct Case {
        const char* lang;
        const char* key;
        const char* expected;
    } cases[] = {
        {"zh", "clear", "清空"},
        {"en", "clear", "Clear"},
        {"zh-Hant", "settings", "設定"},
        {"zh-HK", "quit", "退出柯維"},
        {"ja", "clear", "クリア"},
        {"ja", "quit", "Quit Corvela"}, // no "t:quit" row
        {"fr", "questions_title", "Q&A"},
        {"zh", "no_such_key", "no_such_key"},
        {"ja", "no_such_key", "no_such_key"},
    };
    for (const auto& c : cases) {
        L10n::setLang(QString::fromUtf8(c.lang));
        EXPECT_EQ(L10n::key(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected))
            << c.lang << " " << c.key;
    }
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(L10n::key(QStringLiteral("kb_drop_hint")),
              QStringLiteral("Drop .md / .txt files here\nAnswers will cite them"));
}

TEST_F(L10nTest, PairFillsPlaceholdersAndNothingElse) {
    L10n::setLang(QStringLiteral("en"));
    const QStringList args{QStringLiteral("3"), QStringLiteral("Alpha"), QStringLiteral("12")};
    EXPECT_EQ(
        L10n::pair(QStringLiteral("全局 %@ · %@"), QStringLiteral("Global %@ · %@: %@"), args),
        QStringLiteral("Global 3 · Alpha: 12"));
    EXPECT_EQ(L10n::pair(QStringLiteral("x"), QStringLiteral("%2$@ before %1$@"), args),
              QStringLiteral("Alpha before 3"));
    EXPECT_EQ(L10n::pair(QStringLiteral("x"), QStringLiteral("Step %d of %lld"), args),
              QStringLiteral("Step 3 of Alpha"));
    // Printf conversions that could read memory stay text; "%%" is one percent sign.
    EXPECT_EQ(L10n::pair(QStringLiteral("x"), QStringLiteral("%s %n %x %p 100%% %@"), args),
              QStringLiteral("%s %n %x %p 100% 3"));
    // More placeholders than arguments: the missing ones are empty.
    EXPECT_EQ(L10n::pair(QStringLiteral("x"), QStringLiteral("%@|%@|%@|%@|%9$@"), args),
              QStringLiteral("3|Alpha|12||"));
    // Without arguments the pick is returned as it is.
    EXPECT_EQ(L10n::pair(QStringLiteral("x"), QStringLiteral("%@ 100%")),
              QStringLiteral("%@ 100%"));

    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(L10n::pair(QStringLiteral("全局 %@ 个词"), QStringLiteral("Global %@"), args),
              QStringLiteral("全局 3 个词"));
    L10n::setLang(QStringLiteral("zh-Hant"));
    EXPECT_EQ(L10n::pair(QStringLiteral("已修正：%@ 个文件"), QStringLiteral("x"), args),
              QStringLiteral("已修正：3 個文件"));
    L10n::setLang(QStringLiteral("ja"));
    EXPECT_EQ(L10n::pair(QStringLiteral("x"), QStringLiteral("Global %@ · %@"), args),
              QStringLiteral("全体 3 · Alpha"));
    EXPECT_EQ(L10n::pair(QStringLiteral("x"), QStringLiteral("Untranslated %@"), args),
              QStringLiteral("Untranslated 3"));
}

TEST_F(L10nTest, InterfaceLanguageOfIdentifiers) {
    const std::pair<const char*, const char*> cases[] = {
        {"zh-Hans-HK", "zh-HK"},
        {"zh-TW", "zh-Hant"},
        {"zh-Hant-TW", "zh-Hant"},
        {"zh-Hans-CN", "zh"},
        {"zh", "zh"},
        {"ZH-MO", "zh-HK"},
        {"yue-CN", "zh"},
        {"yue-Hans", "zh"},
        {"yue", "zh-HK"},
        {"yue-Hant-HK", "zh-HK"},
        {"fr-CA", "fr"},
        {"pt-BR", "en"},
        {"", "en"},
        {"--", "en"},
        {"ja-JP", "ja"},
        {"zh-hant", "zh-Hant"},
    };
    for (const auto& [identifier, expected] : cases) {
        EXPECT_EQ(L10n::interfaceLanguage(QString::fromUtf8(identifier)),
                  QString::fromUtf8(expected))
            << identifier;
    }
}

TEST_F(L10nTest, ATableOfTheWrongShapeIsEmpty) {
    const char* cases[] = {
        "",
        "not json",
        "[]",
        R"({"ja": "text"})",
        R"({"ja": {"a": 1}})",
        R"({"ja": {"a": "b"}, "ko": []})",
        R"({"ja": {"a": "b"}})"
        "trailing",
    };
    for (const char* c : cases) {
        EXPECT_TRUE(L10n::parseTranslationsTable(QByteArray(c)).isEmpty()) << c;
    }
    L10n::useTranslationsTable(L10n::parseTranslationsTable("[]"));
    EXPECT_EQ(in("ja", QStringLiteral("新项目名称 / New project name")),
              QStringLiteral("New project name"));
}

// The table that ships: every offered language, a row for every key, and the placeholders
// of each English text kept in its translations. A translation may take the arguments in
// another order ("%2$@ … %1$@" for "%@ … %@"), as its language needs.
TEST_F(L10nTest, TheShippedTableIsComplete) {
    const L10n::TranslationsTable table = L10n::parseTranslationsTable(readResource());
    L10n::setLang(QStringLiteral("zh"));
    const QRegularExpression placeholders(QStringLiteral("%(\\d+)\\$@|%@|%d|#"));
    auto placeholdersOf = [&](const QString& s) {
        QStringList found;
        int next = 0;
        for (auto it = placeholders.globalMatch(s); it.hasNext();) {
            const auto match = it.next();
            if (match.captured() == u"#") {
                found << match.captured();
            } else {
                const int n = match.captured(1).isEmpty() ? ++next : match.captured(1).toInt();
                found << QStringLiteral("argument %1").arg(n);
            }
        }
        found.sort();
        return found;
    };
    for (const char* lang : {"ja", "ko", "de", "fr", "ru", "es"}) {
        ASSERT_TRUE(table.contains(QString::fromUtf8(lang))) << lang;
        const auto& rows = table[QString::fromUtf8(lang)];
        int keys = 0;
        for (auto row = rows.begin(); row != rows.end(); ++row) {
            EXPECT_FALSE(row->isEmpty()) << lang << " " << row.key().toStdString();
            if (row.key().startsWith(u"t:")) {
                ++keys;
                const QString key = row.key().mid(2);
                EXPECT_NE(L10n::key(key), key) << "not a built-in key: " << key.toStdString();
            } else {
                EXPECT_EQ(placeholdersOf(*row), placeholdersOf(row.key()))
                    << lang << " " << row.key().toStdString();
            }
        }
        EXPECT_EQ(keys, 58) << lang;
    }
}

} // namespace
} // namespace corvela
