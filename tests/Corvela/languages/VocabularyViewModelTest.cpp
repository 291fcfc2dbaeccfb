/*
 * Drives the view model against a fake host that keeps the vocabulary texts in a map. load brings
 * a project's text into the model; a change is worked out on the host's text and saved back at
 * once. The tests look at both sides, what the model shows and what the host was asked to save,
 * and some rewrite the host's text behind the model to act as another writer. The interface
 * language is process-wide, so the fixture sets it to English for the compared titles and restores
 * it afterwards.
 */
#include "languages/VocabularyViewModel.h"

#include "QtPrinters.h"
#include "async/CoreAwait.h"
#include "languages/L10n.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Scope = VocabularyViewModel::Scope;

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Keeps the texts in memory and records every save.
class FakeHost final : public VocabularyHost {
public:
    QHash<QString, QString> texts; // "" is the global list
    // A project of nullopt means the global list. A save is recorded even when the text equals the
    // one before, so the length of this list shows whether the model skipped a needless one.
    QList<std::pair<QString, std::optional<QString>>> saves;
    QStringList projects{S("Alpha"), S("Beta")};
    QString target = S("Beta");
    // Alpha has a 词表.md and Beta has none, which decides whether rawFile finds something to open.
    QList<File> files{{S("notes.md"), S("Alpha")}, {S("词表.md"), S("Alpha")}};
    std::optional<Notice> notice;
    std::optional<Size> size;
    // Stays unfulfilled until a test sets it, so a test can act while the extraction is still
    // waiting.
    pelnor::Promise<std::optional<int>> suggestion;
    QStringList created;

    QString vocabularyText(const std::optional<QString>& project) override {
        return texts.value(project.value_or(QString()));
    }
    void saveVocabulary(const QString& text, const std::optional<QString>& project) override {
        saves.append({text, project});
        texts[project.value_or(QString())] = text;
    }
    QString targetProject() override { return target; }
    QStringList kbProjects() override { return projects; }
    QList<File> kbFiles() override { return files; }
    QList<Vocabulary::Entry> globalVocabulary() override {
        return Vocabulary::parse(texts.value({}));
    }
    std::optional<Notice> vocabularyNotice() override { return notice; }
    void clearVocabularyNotice() override { notice.reset(); }
    bool aiAvailable() override { return true; }
    QCoro::Task<std::optional<int>> suggestVocabulary(QString) override {
        auto result = co_await awaitCore(suggestion.future());
        co_return result.value_or(std::nullopt);
    }
    int applyVocabularyToRecords(const QString&) override { return 3; }
    // Records the request without adding to files, so the listing stays as it was.
    void createVocabularyFile(const QString& project) override { created << project; }
    std::optional<Size> vocabularySize(const QString&) override { return size; }
};

class VocabularyViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = L10n::lang();
        L10n::setLang(S("en"));
    }
    void TearDown() override { L10n::setLang(saved_); }

    static void settle() {
        // Resuming a coroutine can post further events, so one pass may not be enough. A fixed
        // number of passes also ends when the awaited result never comes, as processEvents does
        // not wait for one.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }

    FakeHost host_;
    QString saved_;
};

const QString kHeading = Vocabulary::suggestionsHeading();
const QString kTemplate = Vocabulary::templateText().trimmed();

TEST_F(VocabularyViewModelTest, ListsAndTitlesFollowTheScope) {
    host_.texts[QString()] = S("Corvela | korvela\n\n") + kHeading + S("\n\nPelnor\n");
    host_.texts[S("Alpha")] = S("A\n\n") + kHeading + S("\n\nB | b1\n");
    VocabularyViewModel global(host_, S("Alpha"), Scope::Global, true, true);
    global.load();
    EXPECT_EQ(global.navigationTitle(), S("Global vocabulary"));
    EXPECT_EQ(global.confirmedEntries().size(), 1);
    EXPECT_TRUE(global.suggestedEntries().isEmpty()); // shown in neither list in global scope

    VocabularyViewModel page(host_, S("Alpha"), Scope::Project, true, true);
    page.load();
    EXPECT_EQ(page.navigationTitle(), S("Vocabulary · Alpha"));
    ASSERT_EQ(page.suggestedEntries().size(), 1);
    EXPECT_EQ(page.suggestedEntries()[0].term, S("B"));

    VocabularyViewModel sheet(host_, S("Alpha"), Scope::Project, false, false);
    EXPECT_EQ(sheet.navigationTitle(), QString());

    // The row of the start screen, before and after the counts are known.
    EXPECT_EQ(VocabularyViewModel::rowCounts(host_, S("Alpha")), S("Global 2 · Alpha: …"));
    // "Global 2" counts Corvela and the suggested Pelnor, though the global lists show just one of
    // them. A badge needs a known size whose second number is above zero.
    EXPECT_EQ(VocabularyViewModel::rowBadge(host_, S("Alpha")), std::nullopt);
    host_.size = VocabularyHost::Size{4, 0};
    EXPECT_EQ(VocabularyViewModel::rowBadge(host_, S("Alpha")), std::nullopt);
    host_.size = VocabularyHost::Size{4, 2};
    EXPECT_EQ(VocabularyViewModel::rowCounts(host_, S("Alpha")), S("Global 2 · Alpha: 4"));
    EXPECT_EQ(VocabularyViewModel::rowBadge(host_, S("Alpha")), S("2 AI suggestions"));
}

TEST_F(VocabularyViewModelTest, EditsAreStoredAtOnceAndOnlyWhenTheTextChanges) {
    VocabularyViewModel model(host_, S("Alpha"), Scope::Project, false, false);
    model.load();

    VocabularyViewModel::Draft draft;
    draft.term = S("  Corvela \n");
    // Split at the ASCII comma, ， and 、 with empty pieces dropped. CORVELA goes too, being the
    // term itself in other letter case, which leaves two forms. The blank note counts as none.
    draft.aliases = S(" , ，、 korvela, CORVELA 、 corvella ");
    draft.note = S("  ");
    EXPECT_TRUE(draft.canSave());
    EXPECT_EQ(draft.title(), S("Add a term"));
    EXPECT_EQ(draft.saveTitle(), S("Save"));
    model.saveDraft(draft);
    // The first term of a project file comes after the template.
    EXPECT_EQ(model.text(), kTemplate + S("\n\nCorvela | korvela, corvella\n"));
    ASSERT_EQ(host_.saves.size(), 1);
    EXPECT_EQ(host_.saves[0].second, S("Alpha"));

    // The same term in other letter case replaces its line.
    draft.term = S("corvela");
    draft.aliases = S("x");
    model.saveDraft(draft);
    EXPECT_EQ(model.confirmedEntries().size(), 1);
    EXPECT_EQ(model.confirmedEntries()[0].term, S("corvela"));

    // Nothing to change, nothing written.
    model.saveDraft(draft);
    model.accept(S("missing"));
    // Still two: the first save and the change to "corvela". Saving the same draft again and
    // accepting an unknown term leave the text equal, so nothing is stored.
    EXPECT_EQ(host_.saves.size(), 2);
    VocabularyViewModel::Draft spaces;
    spaces.term = S(" \t ");
    EXPECT_FALSE(spaces.canSave());
    // Saving checks the term itself and does not rely on the caller having asked canSave.
    model.saveDraft(spaces);
    EXPECT_EQ(host_.saves.size(), 2);

    // What the file could not read back as written is refused, and the editor stays open.
    VocabularyViewModel::Draft hash;
    // Written as a line, "C# | c sharp" would read back as the term "C" with the note "| c sharp".
    // The refused draft goes into editing, so what was typed is not lost.
    hash.term = S("C#");
    hash.aliases = S("c sharp");
    model.saveDraft(hash);
    EXPECT_EQ(host_.saves.size(), 2);
    ASSERT_TRUE(model.editing());
    EXPECT_EQ(model.editing()->term, S("C#"));
    EXPECT_EQ(model.status(), S("A term or misheard form cannot hold |, =, ｜, # or a line break"));

    // Deleting the last entry of a project leaves the template.
    model.remove(S("CORVELA"));
    EXPECT_EQ(model.text(), kTemplate + u'\n');

    // Deleting the last entry of the global list stores the empty text.
    host_.texts[QString()] = S("Only\n");
    VocabularyViewModel global(host_, S("Alpha"), Scope::Global, true, true);
    global.load();
    global.remove(S("only"));
    EXPECT_EQ(host_.saves.back(),
              (std::pair<QString, std::optional<QString>>{QString(), std::nullopt}));
}

TEST_F(VocabularyViewModelTest, SuggestionsAreAcceptedDismissedOrEditedIn) {
    host_.texts[S("Alpha")] = S("A | a1\n\n") + kHeading + S("\n\na | dup\nB | b1  # AI\nC | c1\n");
    VocabularyViewModel model(host_, S("Alpha"), Scope::Project, false, false);
    model.load();

    // A suggestion of a confirmed term goes without adding anything ("a" is shadowed, so the
    // lists show only B and C).
    EXPECT_EQ(model.suggestedEntries().size(), 2);
    // The confirmed A keeps its own forms: "dup" is dropped with the suggestion, not merged.
    model.accept(S("a"));
    EXPECT_EQ(model.text(), S("A | a1\n\n") + kHeading + S("\n\nB | b1  # AI\nC | c1\n"));

    // The pencil of a suggestion: edited, renamed and moved up.
    auto draft = VocabularyViewModel::draftForEntry(model.suggestedEntries()[0]);
    EXPECT_EQ(draft.original, S("B"));
    EXPECT_TRUE(draft.wasSuggestion);
    EXPECT_EQ(draft.aliases, S("b1"));
    EXPECT_EQ(draft.note, S("AI"));
    EXPECT_EQ(draft.title(), S("Edit the term"));
    EXPECT_EQ(draft.saveTitle(), S("Accept"));
    // original still says B after this rename, which is how the save finds the suggestion line to
    // remove.
    draft.term = S("Bee");
    model.saveDraft(draft);
    EXPECT_EQ(model.text(), S("A | a1\nBee | b1  # AI\n\n") + kHeading + S("\n\nC | c1\n"));

    model.dismiss(S("c"));
    EXPECT_EQ(model.text(), S("A | a1\nBee | b1  # AI\n"));
}

// Terms written into the file while the sheet shows it (find and replace's "keep in
// vocabulary", the suggestions after a meeting, the raw editor, a sync) survive the sheet's
// next change, whichever it is.
TEST_F(VocabularyViewModelTest, AChangeKeepsWhatWasWrittenMeanwhile) {
    const QString shown = S("A | a1\n\n") + kHeading + S("\n\nB | b1\n");
    const QString meanwhile = S("A | a1\nZephyrine | zephyr\n\n") + kHeading + S("\n\nB | b1\nQ\n");
    // Captured by reference in the "add" row, so it has to outlive the loop.
    VocabularyViewModel::Draft added;
    added.term = S("Corvela");
    const struct {
        const char* what;
        std::function<void(VocabularyViewModel&)> change;
    } changes[] = {
        {"remove", [](VocabularyViewModel& m) { m.remove(S("A")); }},
        {"accept", [](VocabularyViewModel& m) { m.accept(S("B")); }},
        {"accept all", [](VocabularyViewModel& m) { m.acceptAll(); }},
        {"dismiss", [](VocabularyViewModel& m) { m.dismiss(S("B")); }},
        {"add", [&](VocabularyViewModel& m) { m.saveDraft(added); }},
    };
    for (const auto& c : changes) {
        host_.texts[S("Alpha")] = shown;
        VocabularyViewModel model(host_, S("Alpha"), Scope::Project, false, false);
        model.load();
        // The model still holds the older text here. A change worked out on that copy would save
        // it without Zephyrine, so each change has to start from the host's present text.
        host_.texts[S("Alpha")] = meanwhile;
        c.change(model);
        const auto kept = Vocabulary::parse(host_.texts[S("Alpha")]);
        EXPECT_TRUE(
            std::ranges::any_of(kept, [](const auto& e) { return e.term == S("Zephyrine"); }))
            << c.what << ": " << host_.texts[S("Alpha")].toStdString();
        EXPECT_EQ(model.text(), host_.texts[S("Alpha")]) << c.what << ": the sheet shows the file";
    }
}

TEST_F(VocabularyViewModelTest, LoadFallsBackToTheTargetAndConsumesItsNotice) {
    host_.notice = VocabularyHost::Notice{S("Beta"), 3};
    host_.texts[S("Beta")] = S("Beta term\n");
    VocabularyViewModel model(host_, S("Gone"), Scope::Project, false, false);
    model.load();
    // "Gone" is not among the host's projects, so the target takes its place. That has to happen
    // before the notice is looked at, since the notice is for Beta and would otherwise be left.
    EXPECT_EQ(model.project(), S("Beta"));
    EXPECT_EQ(model.text(), S("Beta term\n"));
    EXPECT_FALSE(host_.notice);

    host_.notice = VocabularyHost::Notice{S("Alpha"), 1};
    model.load();
    EXPECT_TRUE(host_.notice); // another project's notice stays

    model.editAsText();
    EXPECT_EQ(host_.created, QStringList{S("Beta")});
    EXPECT_FALSE(model.rawFile()); // the listing has no 词表.md of Beta yet
    model.setProject(S("Alpha"));
    model.editAsText();
    ASSERT_TRUE(model.rawFile());
    EXPECT_EQ(model.rawFile()->id(), S("Alpha/词表.md"));
    // Written straight into the host, as the file editor would do; closing the editor must read
    // the text again.
    host_.texts[S("Alpha")] = S("typed in the file editor\n");
    model.closeRawFile();
    EXPECT_EQ(model.text(), S("typed in the file editor\n"));

    model.applyToRecords();
    EXPECT_EQ(model.status(), S("Applied: 3 files changed"));
}

TEST_F(VocabularyViewModelTest, SuggestionsThatArriveAfterAProjectSwitchLeaveItsText) {
    host_.texts[S("Alpha")] = S("A\n");
    host_.texts[S("Beta")] = S("B\n");
    host_.notice = VocabularyHost::Notice{S("Alpha"), 2};
    VocabularyViewModel model(host_, S("Alpha"), Scope::Project, false, false);
    model.load();
    // load has used up the first notice, so a second one is put in place for the end of the
    // extraction to clear.
    host_.notice = VocabularyHost::Notice{S("Alpha"), 2};

    (void)model.extractTerms();
    // No event has been processed yet: the call itself runs up to the wait and has set both the
    // flag and the status by then.
    EXPECT_TRUE(model.working());
    EXPECT_EQ(model.status(), S("AI is reading this project's recent records…"));
    model.setProject(S("Beta"));
    // The result belongs to Alpha, where the extraction began, while the model now shows Beta. The
    // shown text must stay Beta's, yet the status line is still set and Alpha's notice still
    // cleared.
    host_.texts[S("Alpha")] = S("A\n## 建议\nNew\n");
    host_.suggestion.set(std::optional<int>(2));
    settle();
    EXPECT_FALSE(model.working());
    EXPECT_EQ(model.text(), S("B\n"));
    EXPECT_EQ(model.status(), S("AI added 2 suggestions; accept or dismiss them above"));
    EXPECT_FALSE(host_.notice);
}

TEST_F(VocabularyViewModelTest, ExtractionWithoutAModelSaysSo) {
    VocabularyViewModel model(host_, S("Alpha"), Scope::Project, false, false);
    model.load();
    // The answer is there before the call, an optional without a number. waitFor runs the event
    // loop until the task ends, so no settling is needed.
    host_.suggestion.set(std::optional<int>());
    QCoro::waitFor(model.extractTerms());
    EXPECT_EQ(model.status(),
              S("failed: needs a working AI engine (the on-device model or an API)"));
}

} // namespace
} // namespace corvela
