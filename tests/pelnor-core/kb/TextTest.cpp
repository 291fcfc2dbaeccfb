// Chunking, the Q&A block, the tokenizer, the folder walk and the name rules.
#include "KbTestSupport.h"

#include "kb/Chunking.h"
#include "kb/DocumentNames.h"
#include "kb/Tokenize.h"
#include "kb/WalkDocuments.h"
#include "runtime/Utf8.h"

#include <gtest/gtest.h>

namespace pelnor::kb {
namespace {

using kbtest::paragraph;
using Tokens = std::vector<std::string>;

// Scripts written without spaces come out as single characters plus each overlapping pair, so 会议室
// gives 会, 会议, 议, 议室, 室. A pair needs direct neighbours: a space or a Latin letter between 会 and 议
// leaves just the singles, while katakana next to hangul still pairs (ナ한). Other words are
// lowercased whole, and punctuation gives no token.
TEST(Tokenize, FollowsTheScriptAndWordRules) {
    struct Case {
        std::string text;
        Tokens tokens;
    };
    const std::vector<Case> cases = {
        {"Hello, World 2024", {"hello", "world", "2024"}},
        {"会议室", {"会", "会议", "议", "议室", "室"}},
        {"AI会议", {"ai", "会", "会议", "议"}},
        {"会 议", {"会", "议"}},
        {"会x议", {"会", "x", "议"}},
        {"ÄRGER straße", {"ärger", "straße"}},
        {"ＡＢＣ½Ⅻ", {"ａｂｃ½ⅻ"}}, // fullwidth letters, No and Nl numbers build words
        {"カタカナ한국",
         {"カ", "カタ", "タ", "タカ", "カ", "カナ", "ナ", "ナ한", "한", "한국", "국"}},
        {"x—y…z", {"x", "y", "z"}},
        {"İstanbul", {"istanbul"}},
        {"!!", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenize(c.text), c.tokens) << c.text;
    }
}

TEST(Tokenize, StrayBytesSeparateWordsInsteadOfReadingPastTheEnd) {
    // F0 opens a four-byte UTF-8 sequence but is the last byte here, so a decoder that trusts it
    // would read beyond the string.
    EXPECT_EQ(tokenize(std::string("ab\xF0", 3)), (Tokens{"ab"}));
    // E4 BC are two bytes of a three-byte character. The z after them must not be swallowed as the
    // missing third byte.
    EXPECT_EQ(tokenize(std::string("a\xE4\xBCz", 4)), (Tokens{"a", "z"}));
}

std::vector<std::string> texts(const std::vector<Chunk>& chunks) {
    std::vector<std::string> out;
    for (const Chunk& chunk : chunks) {
        out.push_back(chunk.text);
    }
    return out;
}

// Two paragraphs and the newline that joins them make 250 + 1 + 250 = 501 characters. The third
// would bring that to 752, so it opens a new chunk instead.
TEST(ChunkDocument, GathersParagraphsUpToTheTargetSize) {
    const std::string p = paragraph(250);
    auto chunks = chunk_document("P", "a.md", p + "\n\n" + p + "\n\n" + p + "\n");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, p + "\n" + p);
    EXPECT_EQ(char_count(chunks[0].text), 501u);
    EXPECT_EQ(chunks[1].text, p);
    EXPECT_EQ(chunks[1].idx, 1u);
    EXPECT_EQ(chunks[0].file, "a.md");
    EXPECT_EQ(chunks[0].project, "P");
    // Chunking leaves the vector empty; embedding fills it later.
    EXPECT_TRUE(chunks[0].vec.empty());
}

TEST(ChunkDocument, CutsLongParagraphsOnlyWhenABlankLineEndsThem) {
    // Counted in characters, not bytes: 2,000 Chinese characters are 6,000 bytes.
    const std::string p = paragraph(2000, U'字');
    // The blank line triggers the cut into 900 + 900 + 200. The short last piece is not merged
    // with the next paragraph, so "end" gets its own chunk.
    auto cut = chunk_document("P", "a.md", p + "\n\nend");
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(char_count(cut[0].text), 900u);
    EXPECT_EQ(char_count(cut[1].text), 900u);
    EXPECT_EQ(char_count(cut[2].text), 200u);
    EXPECT_EQ(cut[3].text, "end");

    // Neither the end of the text nor a following heading cuts a paragraph, so all 2,000
    // characters stay in one chunk.
    EXPECT_EQ(texts(chunk_document("P", "a.md", p)), (std::vector<std::string>{p}));
    EXPECT_EQ(texts(chunk_document("P", "a.md", "# T\n" + p + "\n# U\n")),
              (std::vector<std::string>{p}));
}

// Each line loses its outer spaces and carriage return before joining: 20 lines of 100 characters
// and 19 newlines give 2,019. No blank line ever ends the paragraph, so its length does not split
// it.
TEST(ChunkDocument, KeepsOneParagraphOfJoinedLinesWhole) {
    const std::string line = paragraph(100);
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "  " + line + " \r\n";
    }
    auto chunks = chunk_document("P", "a.md", text);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(char_count(chunks[0].text), 20u * 100 + 19);
    EXPECT_EQ(chunks[0].text.str().find('\r'), std::string::npos);
}

TEST(ChunkDocument, HeadingPaths) {
    auto chunks = chunk_document("P", "a.md",
                                 "intro\n# A\n### B\nunder b\n## C\n\nunder c\n# \n#x\n###\n"
                                 "  # indented\n####### Seven\ndeep\n# Top\n# Again\nlast");
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].heading, "");
    EXPECT_EQ(chunks[0].text, "intro");
    // A level may be skipped: B at level three sits directly under A. The later level-two C then
    // replaces B in the path and keeps A.
    EXPECT_EQ(chunks[1].heading, "A › B");
    EXPECT_EQ(chunks[2].heading, "A › C");
    // "#" alone, "#x", "###" and an indented heading are text of the same paragraph.
    EXPECT_EQ(chunks[2].text, "under c\n#\n#x\n###\n# indented");
    // Seven hashes still make a heading, nested below C.
    EXPECT_EQ(chunks[3].heading, "A › C › Seven");
    EXPECT_EQ(chunks[3].text, "deep");
    // An empty stretch between two headings gives no chunk.
    EXPECT_EQ(chunks[4].heading, "Again");
    // The empty section Top uses up no index, so numbering stays without gaps.
    EXPECT_EQ(chunks[4].idx, 4u);
}

TEST(ChunkDocument, BlankTextGivesNoChunk) {
    EXPECT_TRUE(chunk_document("P", "a.md", "").empty());
    // The ideographic space U+3000 counts as blank, like a tab or an ordinary space.
    EXPECT_TRUE(chunk_document("P", "a.md", " \n\t\n\u3000\n").empty());
    // A document holding nothing but the Q&A block gives no chunk, because chunking leaves that
    // block out.
    EXPECT_TRUE(chunk_document("P", "a.md", "## 问答 / Q&A\n- Q: x\n- A: y\n").empty());
}

// The block runs from its heading line to the next level-two heading or the end of the text; a
// level-three heading inside it goes too. The heading must fill its line exactly: a carriage
// return is tolerated, a trailing space or extra letter is not. A second block stays.
TEST(StripQaBlock, RemovesTheFirstExactBlock) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    const std::vector<Case> cases = {
        {"# R\n## 问答 / Q&A\nq1\n### sub\nq2\n## 笔记 / Notes\nn\n", "# R\n## 笔记 / Notes\nn\n"},
        {"# R\n## 问答 / Q&A\r\nq\n", "# R\n"},
        {"## 问答 / Q&A", ""},
        {"# R\n## 问答 / Q&A \nq\n", "# R\n## 问答 / Q&A \nq\n"},
        {"x ## 问答 / Q&A\n## 问答 / Q&A\nq\n## N\n", "x ## 问答 / Q&A\n## N\n"},
        {"## 问答 / Q&Ax\nkeep", "## 问答 / Q&Ax\nkeep"},
        {"a\n## 问答 / Q&A\n1\n## B\n## 问答 / Q&A\n2\n", "a\n## B\n## 问答 / Q&A\n2\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_qa_block(c.text), c.stripped) << c.text;
    }
}

TEST(WalkDocuments, ListsDocumentsByTheWalkRules) {
    kbtest::TempDir dir;
    kbtest::write(dir / "README.MD", "r", 1000);
    kbtest::write(dir / "a.markdown", "ab", 2000);
    kbtest::write(dir / "notes.pdf", "x");
    kbtest::write(dir / ".notes.md", "x");
    kbtest::write(dir / ".hidden/x.md", "x");
    // The transcripts folder is skipped at the top level only; the one inside a/ is an ordinary
    // folder.
    kbtest::write(dir / "transcripts/x.md", "x");
    kbtest::write(dir / "a/transcripts/x.md", "x");
    // Twelve nested folders are the deepest the walk still lists; the file under a thirteenth is
    // left out.
    std::string deep;
    for (int i = 0; i < 12; ++i) {
        deep += "d/";
    }
    kbtest::write(dir / (deep + "twelve.md"), "x");
    kbtest::write(dir / (deep + "d/thirteen.md"), "x");
    std::filesystem::create_symlink(dir / "README.MD", dir / "link.md");

    const DocumentListing files = walk_documents(dir.path(), "");
    std::vector<std::string> names;
    for (const auto& [name, stat] : files) {
        names.push_back(name);
    }
    // The order is by byte value: capital R comes before a, and the dot in a.markdown before the
    // slash in a/transcripts.
    EXPECT_EQ(names, (std::vector<std::string>{"README.MD", "a.markdown", "a/transcripts/x.md",
                                               deep + "twelve.md"}));
    // find_listed returns a null pointer for an unlisted name, so this must hold before the result
    // is dereferenced. The stat pairs the size in bytes with the time given to write.
    ASSERT_TRUE(find_listed(files, "README.MD"));
    EXPECT_EQ(*find_listed(files, "README.MD"), (DocumentStat{1, 1000}));
    EXPECT_EQ(*find_listed(files, "a.markdown"), (DocumentStat{2, 2000}));
    EXPECT_EQ(find_listed(files, "notes.pdf"), nullptr);
}

TEST(DocumentNames, DocumentAndProjectNames) {
    // The last name spells its k with the Kelvin sign U+212A, which lowercases to a plain k, so
    // extension matching has to go beyond ASCII.
    for (const char* name : {"a.md", "A.MD", "x.Markdown", "n.TXT", "t.text", "k.mar\u212Adown"}) {
        EXPECT_TRUE(is_document_name(name)) << name;
    }
    for (const char* name : {"a.pdf", "md", "a.md.bak", "a.mdx"}) {
        EXPECT_FALSE(is_document_name(name)) << name;
    }
    EXPECT_EQ(valid_project_name("  Alpha \u3000").value(), "Alpha");
    // 本次会议 contains no forbidden character; it is refused as a whole name. The error repeats the
    // name as given, untrimmed.
    for (const char* name : {".trash", "a/b", "a\\b", " \t ", "本次会议", ""}) {
        auto result = valid_project_name(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(),
                  CoreError::unavailable(std::string("invalid name / 名称无效: ") + name));
    }
    EXPECT_EQ(folder_index_file(), "CORVELA.md");
}

TEST(DocumentNames, FileNamesAreCheckedAndCleaned) {
    // One slash at either end is dropped before the parts are checked, but an empty part in the
    // middle is refused below.
    EXPECT_EQ(valid_file_name("/a/b.md/").value(), "a/b.md");
    EXPECT_EQ(valid_file_name(" q3/plans/road.md ").value(), "q3/plans/road.md");
    // Thirteen folders plus the file name make fourteen parts, one folder more than allowed.
    // Dropping the first "d/" with substr(2) leaves twelve, which passes and matches the depth the
    // folder walk reaches.
    std::string fourteen;
    for (int i = 0; i < 13; ++i) {
        fourteen += "d/";
    }
    for (const std::string& name :
         std::vector<std::string>{"transcripts/x.md", "a/.b/c.md", "a//b.md", "a/b:c.md", "a\\b.md",
                                  "a/ /b.md", "a.pdf", "", "/", "a/\n/b.md", fourteen + "x.md"}) {
        auto result = valid_file_name(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message(), "invalid file name / 文件名无效: " + name);
    }
    EXPECT_TRUE(valid_file_name(fourteen.substr(2) + "x.md"));

    EXPECT_EQ(clean_document_name("Weekly notes"), "Weekly notes.md");
    // Every forbidden character becomes one space, so the carriage return and newline leave two
    // before the e. Only the ends are trimmed.
    EXPECT_EQ(clean_document_name(" a/b:c\\d\r\ne "), "a b c d  e.md");
    EXPECT_EQ(clean_document_name("Plan.TXT"), "Plan.TXT");
}

TEST(DocumentNames, TranscriptPathStaysInTheTranscriptsFolder) {
    EXPECT_EQ(transcript_path("/p", "2024-05-01 0930 Weekly.md").value(),
              "/p/transcripts/2024-05-01 0930 Weekly 转写.md");
    // Just the lowercase .txt is removed; .TXT stays as part of the name.
    EXPECT_EQ(transcript_path("/p", "notes.TXT").value(), "/p/transcripts/notes.TXT 转写.md");
    EXPECT_EQ(transcript_path("/p", "n.txt").value(), "/p/transcripts/n 转写.md");
    EXPECT_FALSE(transcript_path("/p", "../../etc/passwd"));
}

TEST(DocumentNames, SafeRelativeNames) {
    // Two dots are refused only as a complete path part, so names that merely contain them pass.
    for (const char* name : {"a.md", "q3/plan.md", "..a.md", "a..md"}) {
        EXPECT_TRUE(is_safe_relative_name(name)) << name;
    }
    // Unlike valid_file_name, this check repairs nothing: a leading or trailing slash is enough to
    // refuse the name.
    for (const char* name :
         {"", "/etc/x.md", "../x.md", "a/../../x.md", "a//b.md", "a/./b.md", "a/"}) {
        EXPECT_FALSE(is_safe_relative_name(name)) << name;
    }
}

} // namespace
} // namespace pelnor::kb
