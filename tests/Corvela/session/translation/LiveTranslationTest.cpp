// Caption correction and the live translation queue over the real language-model client,
// against a loopback model server that speaks the chat-completions wire format, and over the
// real Apertium pair of the build root.
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "platform/translation/ApertiumTranslation.h"
#include "settings/Settings.h"

#include "ModelServerRig.h"
#include "StatusLines.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using namespace test::model;

using test::statusLines;

// Nothing of the queue or the corrections is still running or held.
bool settled(Engine& engine) {
    // The four conditions are polled together because a line that has left the queue may still be
    // with a worker, and one that needs no translation may still be out for correction. Callers
    // assert the result, so a timeout stops the test there instead of letting later checks read
    // half-finished state.
    return waitUntil([&] {
        return engine.translationQueue().translateWorkers() == 0 &&
               engine.translationQueue().queue().empty() && engine.correction().running() == 0 &&
               engine.captions().pendingAnalysis().empty();
    });
}

// The model's correction: "paris" gets its capital, anything else comes back as it was.
Reply correction(const std::string& caption) {
    // The match is on the exact text, so every other caption comes back in the same wrapper with
    // its wording unchanged. That lets tests also cover an answer that corrects nothing.
    const std::string fixed = caption == "we met in paris" ? "We met in Paris" : caption;
    return Reply{.body = completion("<source>" + fixed + "</source>")};
}

TEST(LiveCorrection, ACorrectedLineReachesTheNotesOnlyOnceItsCorrectionIsBack) {
    struct Row {
        const char* name;
        QVariant setting; // invalid: not stored
        bool held;
    };
    // The middle row stores the string "no", which still leaves correction on: a stored Boolean
    // false is what switches it off, not a value that merely reads like a refusal.
    for (const Row& row : {Row{"unset", QVariant(), true},
                           Row{"not a Boolean", QVariant(QStringLiteral("no")), true},
                           Row{"off", QVariant(false), false}}) {
        SCOPED_TRACE(row.name);
        Rig rig;
        Gate gate;
        // Just the corrections stop at the gate. Other requests get an empty JSON array at once,
        // so the notes side is not stalled by the model answer that the test is holding back.
        rig.answerWith([&](Ask ask, const std::string& caption) {
            if (ask == Ask::correction) {
                gate.pass();
                return correction(caption);
            }
            return Reply{.body = completion("[]")};
        });
        std::vector<std::pair<QString, QVariant>> settings;
        if (row.setting.isValid()) {
            settings.emplace_back(QStringLiteral("captionCorrection"), row.setting);
        }
        // Built after the rig and the gate, so it is destroyed before them; the reply handler
        // refers to the gate for as long as requests can arrive.
        Engine engine(rig.services(settings));
        ASSERT_TRUE(engine.ai().llm() && engine.ai().llm()->api_available());
        EXPECT_EQ(engine.correction().captionCorrectionActive(), row.held);

        const int id = commit(engine, QStringLiteral("we met in paris"));
        EXPECT_EQ(engine.captions().pendingAnalysis().contains(id), row.held);
        // A line is in one place or the other. While held it is in pendingAnalysis and the notes
        // count 0; with correction off it skips the holding and the notes count 1 straight after
        // the commit.
        EXPECT_EQ(engine.notes().notes()->stats().pending, row.held ? 0u : 1u);
        // Captions keep going while the model is asked.
        const int next = commit(engine, QStringLiteral("and then we went home"));
        EXPECT_EQ(engine.captions().captions().archive.size(), 2u);
        gate.open();
        ASSERT_TRUE(settled(engine));

        const CaptionModel& captions = engine.captions().captions();
        // Both lines have arrived by now in all three rows, whether they were held first or handed
        // over at once.
        EXPECT_EQ(engine.notes().notes()->stats().pending, 2u);
        EXPECT_EQ(captions.archive.at(next), u"and then we went home");
        // The checks after this branch concern a changed wording, which the row with correction
        // off does not have.
        if (!row.held) {
            EXPECT_EQ(captions.archive.at(id), u"we met in paris");
            EXPECT_EQ(rig.asked(Ask::correction), 0);
            continue;
        }
        EXPECT_EQ(captions.archive.at(id), u"We met in Paris");
        EXPECT_EQ(engine.captions().context(),
                  (QStringList{"We met in Paris", "and then we went home"}));
        EXPECT_TRUE(rig.home.hasLogLine("[asr] model fix: we met in paris -> We met in Paris"));
        // The corrected wording is what the questions engine got.
        rig.home.clock->advance(30s);
        (void)engine.notes().questions()->tick().get();
        // Only requests of the kind Ask::other count. A correction request that happened to carry
        // the new wording as context would prove nothing about what the questions engine was
        // given.
        bool sawFixed = false;
        for (const Request& request : rig.server.requests()) {
            sawFixed = sawFixed || (askOf(request) == Ask::other &&
                                    request.body.find("We met in Paris") != std::string::npos);
        }
        EXPECT_TRUE(sawFixed);
    }
}

// A model server that hangs, then fails, or that refuses the connection: the captions go on,
// the held lines reach the notes as they were heard, and a failed correction says nothing.
TEST(LiveCorrection, AServerThatHangsOrRefusesLosesNoLine) {
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "refuses" : "hangs");
        Rig rig;
        Gate gate;
        // The gate comes before the failing reply, so one handler gives both phases of the hanging
        // row: silence until the gate opens, then a 503 for each request. In the refusing row the
        // engine has another address and this handler is not what fails the lines.
        rig.answerWith([&](Ask, const std::string&) {
            gate.pass();
            return Reply{.status = 503, .body = R"({"error":{"message":"overloaded"}})"};
        });
        // Nothing listens on port 1 of the loopback.
        // Without the on-device model to fall back on, the request itself fails.
        Engine engine(rig.services({{QStringLiteral("fmFallback"), false}},
                                   refuses ? std::optional(QStringLiteral("http://127.0.0.1:1"))
                                           : std::nullopt));
        // No request has been made yet, so correction is active in both rows, even with an address
        // that will refuse the connection.
        ASSERT_TRUE(engine.correction().captionCorrectionActive());
        std::vector<int> ids;
        for (const char* text :
             {"we met in paris", "the budget is approved", "we ship on friday"}) {
            ids.push_back(commit(engine, QString::fromLatin1(text)));
        }
        // The held state can be observed only with the hanging server, where the gate keeps it
        // still. A refused request may fail at any moment, so that row checks nothing between
        // commit and settling.
        if (!refuses) {
            // All three corrections are out at the same time; the second does not wait for the
            // first to be answered.
            ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 3; }));
            EXPECT_EQ(engine.captions().pendingAnalysis().size(), 3u);
            EXPECT_EQ(engine.notes().notes()->stats().pending, 0u);
            gate.open();
        }
        ASSERT_TRUE(settled(engine));
        const CaptionModel& captions = engine.captions().captions();
        EXPECT_EQ(captions.archive.size(), 3u);
        EXPECT_EQ(captions.archive.at(ids[0]), u"we met in paris");
        EXPECT_EQ(engine.notes().notes()->stats().pending, 3u);
        EXPECT_TRUE(rig.home.logLines("[asr] model fix").isEmpty());
        // Three failed corrections do not start a backoff. A failed translation does, as
        // AnUnreachableServiceBacksOffAndTheMissedLinesAreTriedAgain shows.
        EXPECT_FALSE(engine.ai().service().backingOff());
    }
}

// The order matters: a test below switches translation on or off through index 0, so
// translateEnabled has to stay the first entry.
const std::vector<std::pair<QString, QVariant>> kModelTranslation = {
    {QStringLiteral("translateEnabled"), true},
    {QStringLiteral("translationBackend"), QStringLiteral("gpt")},
    {QStringLiteral("targetLanguage"), QStringLiteral("zh-Hans")},
    {QStringLiteral("language"), QStringLiteral("en-US")},
};

// The model's translation into Chinese, with its correction of the source.
Reply translation(const std::string& caption) {
    // The translation repeats the caption as it was sent, not the corrected source. For "we met in
    // paris" the source becomes "We met in Paris" while the translation reads "译文 we met in
    // paris", so a test can tell the two parts apart.
    const std::string fixed = caption == "we met in paris" ? "We met in Paris" : caption;
    return Reply{.body = completion("<source>" + fixed + "</source><translation>译文 " + caption +
                                    "</translation>")};
}

TEST(LiveTranslation, LinesAreTranslatedThreeAtATimeAndAtMostThirtyWait) {
    Rig rig;
    Gate gate;
    rig.answerWith([&](Ask ask, const std::string& caption) {
        if (ask == Ask::translation) {
            gate.pass();
            return translation(caption);
        }
        return Reply{.body = completion("[]")};
    });
    Engine engine(rig.services(kModelTranslation));
    ASSERT_TRUE(engine.translateEnabled());
    TranslationQueue& queue = engine.translationQueue();

    std::vector<int> ids{commit(engine, QStringLiteral("we met in paris"))};
    for (int n = 2; n <= 34; ++n) {
        ids.push_back(commit(engine, QStringLiteral("line %1").arg(n)));
    }
    // Three requests at the gate mean that the workers are all occupied and none can take a line
    // off the queue, so the counts below hold still until the gate opens.
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 3; }));
    EXPECT_EQ(queue.translateWorkers(), 3);
    EXPECT_EQ(queue.queue().size(), 30u);
    EXPECT_EQ(engine.translateBacklog(), 30);
    // The oldest waiting line gave way: kept for a second try, and no longer held back.
    EXPECT_TRUE(rig.home.hasLogLine("[translate] backlog 30 exceeded, dropped: line 4"));
    ASSERT_EQ(queue.missedTranslations().waiting.size(), 1);
    EXPECT_EQ(queue.missedTranslations().waiting.front().id, ids[3]);
    EXPECT_FALSE(engine.captions().pendingAnalysis().contains(ids[3]));
    // The one pending line is the dropped one, passed on untranslated. The other 33 are still held
    // for their translations.
    EXPECT_EQ(engine.notes().notes()->stats().pending, 1u);

    gate.open();
    ASSERT_TRUE(settled(engine));
    const CaptionModel& captions = engine.captions().captions();
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(captions.translations.at(ids[i]), QStringLiteral("译文 line %1").arg(i + 1));
    }
    // The translation brought the corrected source with it.
    EXPECT_EQ(captions.archive.at(ids[0]), u"We met in Paris");
    EXPECT_EQ(captions.translations.at(ids[0]), u"译文 we met in paris");
    EXPECT_TRUE(rig.home.hasLogLine(
        "[translate] second try for a line that got no translation, 0 more waiting"));
    // The line that gave way was asked once, on its second try.
    EXPECT_EQ(rig.asked(Ask::translation), 34);
    EXPECT_EQ(engine.notes().notes()->stats().pending, 34u);
    EXPECT_EQ(engine.translateBacklog(), 0);
    EXPECT_TRUE(queue.missedTranslations().waiting.isEmpty());
}

// A translation or correction that comes back for a line the user forgot, or after a new
// session began, changes nothing: no caption text, no translation, no context entry, no
// second try, and no log line with its words.
TEST(LiveTranslation, AnAnswerForAForgottenLineOrAnEndedSessionIsDropped) {
    struct Row {
        const char* name;
        bool translate;
        bool reset; // else forgotten
    };
    for (const Row& row :
         {Row{"translation, forgotten", true, false}, Row{"translation, new session", true, true},
          Row{"correction, forgotten", false, false},
          Row{"correction, new session", false, true}}) {
        SCOPED_TRACE(row.name);
        Rig rig;
        Gate gate;
        rig.answerWith([&](Ask ask, const std::string& caption) {
            // The later line passes without stopping, so the one request counted at the gate below
            // belongs to the first line, and opening the gate releases just the stale answer.
            if (caption != "the later line") {
                gate.pass();
            }
            if (ask == Ask::translation) {
                return translation(caption);
            }
            if (ask == Ask::correction) {
                return correction(caption);
            }
            return Reply{.body = completion("[]")};
        });
        auto settings = kModelTranslation;
        // Entry 0 is translateEnabled. When it is false the line takes the correction path
        // instead, since captionCorrection is not stored and counts as on.
        settings[0].second = row.translate;
        Engine engine(rig.services(settings));
        const int gone = commit(engine, QStringLiteral("we met in paris"));
        // The request has to be with the server before the line is forgotten or the session reset;
        // otherwise there would be no late answer to drop.
        ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
        if (row.reset) {
            engine.session().resetSession();
        } else {
            engine.forgetLast(1);
        }
        const int later = commit(engine, QStringLiteral("the later line"));
        // Opened only after the later line is committed, so the stale answer meets a model that
        // already holds another line and could damage it.
        gate.open();
        ASSERT_TRUE(settled(engine));

        const CaptionModel& captions = engine.captions().captions();
        // Together with the lookup of the later line below, this also shows that the new line did
        // not get the old id, even after a reset. A reused id would let the stale answer land on
        // the wrong line.
        EXPECT_FALSE(captions.archive.contains(gone));
        EXPECT_FALSE(captions.translations.contains(gone));
        EXPECT_EQ(captions.archive.at(later), u"the later line");
        EXPECT_EQ(captions.translations.contains(later), row.translate);
        EXPECT_EQ(engine.captions().context(), QStringList{"the later line"});
        EXPECT_TRUE(engine.translationQueue().missedTranslations().waiting.isEmpty());
        EXPECT_TRUE(rig.home.logLines("[asr] model fix").isEmpty());
        for (const auto& [level, message] : rig.home.logged()) {
            EXPECT_FALSE(message.startsWith("[translate]") && message.contains("paris"))
                << message.toStdString();
        }
        // A forgotten line never reached the notes; a new session handed it over first.
        EXPECT_EQ(engine.notes().notes()->stats().pending, row.reset ? 2u : 1u);
    }
}

TEST(LiveTranslation, AnUnreachableServiceBacksOffAndTheMissedLinesAreTriedAgain) {
    Rig rig;
    std::atomic<bool> down = true;
    // Requests other than translations go on failing after the flag is cleared, so the recovery
    // seen below is owed to the translations alone.
    rig.answerWith([&](Ask ask, const std::string& caption) {
        if (ask == Ask::translation && !down) {
            return translation(caption);
        }
        return Reply{.status = 503, .body = R"({"error":{"message":"overloaded"}})"};
    });
    auto settings = kModelTranslation;
    settings.emplace_back(QStringLiteral("fmFallback"), false);
    Engine engine(rig.services(settings));

    const int first = commit(engine, QStringLiteral("first line"));
    ASSERT_TRUE(settled(engine));
    // A single failed line is enough to log the failure and to start the 30 s pause.
    ASSERT_EQ(rig.home.logLines("[translate] FAILED ").size(), 1);
    EXPECT_TRUE(rig.home.logLines("[translate] FAILED ").front().endsWith(" | first line"));
    const QStringList unreachable = rig.home.logLines("[翻译/Translate] API 连不上：");
    ASSERT_EQ(unreachable.size(), 1);
    EXPECT_TRUE(
        unreachable.front().endsWith(" — 30 秒后自动重试 / API unreachable, retrying in 30 s"));
    // The line is there, reached the notes untranslated, and waits for its second try.
    EXPECT_EQ(engine.captions().captions().archive.at(first), u"first line");
    EXPECT_EQ(engine.notes().notes()->stats().pending, 1u);

    // This line falls within the pause: it is logged as skipped and joins the first in waiting,
    // which makes two missed lines.
    const int second = commit(engine, QStringLiteral("second line"));
    ASSERT_TRUE(settled(engine));
    EXPECT_TRUE(rig.home.hasLogLine("[translate] skip (API backoff): second line"));
    EXPECT_EQ(engine.translationQueue().missedTranslations().waiting.size(), 2);
    // Only the difference matters later, so the count is taken here and not written as a fixed
    // number of requests.
    const int askedWhileDown = rig.asked(Ask::translation);

    down = false;
    // One second more than the 30 s pause that the notice announces.
    rig.home.clock->advance(31s);
    const int third = commit(engine, QStringLiteral("third line"));
    ASSERT_TRUE(settled(engine));
    const CaptionModel& captions = engine.captions().captions();
    for (const int id : {first, second, third}) {
        EXPECT_EQ(captions.translations.at(id), u"译文 " + captions.archive.at(id));
    }
    // One request each for the third line and the two missed ones; none of them is asked twice
    // after the recovery.
    EXPECT_EQ(rig.asked(Ask::translation), askedWhileDown + 3);
    // Two lines were waiting, so taking the first for its second try leaves 1.
    EXPECT_TRUE(rig.home.hasLogLine(
        "[translate] second try for a line that got no translation, 1 more waiting"));
    // Three translations succeed after the pause, yet the recovery is announced once.
    EXPECT_EQ(rig.home.logLines("[翻译/Translate] API 已恢复 / API recovered").size(), 1);
    // Both notices reached the captions, in the interface language.
    const QStringList shown = statusLines(engine);
    // Other status lines may come earlier, so just the last two are compared: the outage, then the
    // recovery. The log keeps the bilingual text, and L10n::text gives the form that the captions
    // show.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.last(),
              L10n::text(QStringLiteral("[翻译/Translate] API 已恢复 / API recovered")));
    EXPECT_EQ(shown[shown.size() - 2], L10n::text(unreachable.front()));
    EXPECT_EQ(engine.notes().notes()->stats().pending, 3u);
}

// The on-device translator is the real Apertium pair of the build root. Its lines are never
// held back: the notes get them at once, though correction is on.
TEST(LiveTranslation, OnDeviceLinesAreTranslatedByApertiumAndNeverHeldBack) {
    Rig rig;
    rig.answerWith([&](Ask, const std::string& caption) { return correction(caption); });
    // Kept in a variable because the translator has to be put in place before the engine is built
    // from the services.
    Services services =
        rig.services({{QStringLiteral("translateEnabled"), true},
                      {QStringLiteral("translationBackend"), QStringLiteral("apple")},
                      {QStringLiteral("targetLanguage"), QStringLiteral("es")},
                      {QStringLiteral("language"), QStringLiteral("en-US")}});
    services.onDeviceTranslation = std::make_shared<ApertiumTranslation>();
    Engine engine(std::move(services));
    // Makes the checks below meaningful: the line goes unheld because it is translated on the
    // device, not because correction is off.
    ASSERT_TRUE(engine.correction().captionCorrectionActive());
    // The translator need not be usable as soon as the engine exists, so the line is committed
    // only once it is.
    ASSERT_TRUE(waitUntil([&] { return engine.translation().onDeviceTranslator().usable(); }));

    const int id = commit(engine, QStringLiteral("the house is big"));
    // Checked right after the commit, without waiting for the translation, since the point is that
    // the notes do not wait for it either.
    EXPECT_TRUE(engine.captions().pendingAnalysis().empty());
    EXPECT_EQ(engine.notes().notes()->stats().pending, 1u);
    ASSERT_TRUE(waitUntil([&] { return engine.captions().captions().translations.contains(id); }));
    const QString spanish = engine.captions().captions().translations.at(id);
    // One word is enough to show that a real translation took place, and the test does not depend
    // on the rest of the wording.
    EXPECT_TRUE(spanish.contains(u"casa")) << spanish.toStdString();
    ASSERT_EQ(rig.home.logLines("[translate] Apertium ").size(), 1);
    EXPECT_TRUE(rig.home.logLines("[translate] Apertium ")
                    .front()
                    .endsWith("s | the house is big -> " + spanish));
    EXPECT_EQ(rig.asked(Ask::translation), 0);
    ASSERT_TRUE(settled(engine));
}

// A line already in the target language is not translated; with correction on it is
// corrected instead.
TEST(LiveTranslation, ALineInTheTargetLanguageIsOnlyCorrected) {
    struct Row {
        const char* language;
        const char* target;
        const char* text;
        const char* after;
    };
    // The first two rows set no spoken language, so the match with the target has to come from the
    // text itself. The third sets en-GB against the target en, which shows that a differing region
    // does not make it another language.
    for (const Row& row : {Row{"", "en-US", "we met in paris", "We met in Paris"},
                           Row{"", "ja", "こんにちは", "こんにちは"},
                           Row{"en-GB", "en", "we met in paris", "We met in Paris"}}) {
        SCOPED_TRACE(row.text);
        Rig rig;
        rig.answerWith([&](Ask ask, const std::string& caption) {
            // A translation request would be answered properly, so one sent by mistake would show
            // up as a stored translation as well as in the count.
            return ask == Ask::translation ? translation(caption) : correction(caption);
        });
        Engine engine(rig.services(
            {{QStringLiteral("translateEnabled"), true},
             {QStringLiteral("translationBackend"), QStringLiteral("gpt")},
             {QStringLiteral("targetLanguage"), QString::fromUtf8(row.target)},
             {QStringLiteral("language"), QString::fromUtf8(row.language)},
             // Recognition with automatic language detection.
             {QStringLiteral("engine"), QString::fromLatin1(*row.language ? "apple" : "qwen")}}));
        // Guards the premise of the first two rows: had the engine put a default in place of the
        // empty language, they would no longer test detection from the text.
        ASSERT_EQ(engine.language(), QString::fromUtf8(row.language));
        const int id = commit(engine, QString::fromUtf8(row.text));
        ASSERT_TRUE(settled(engine));
        EXPECT_EQ(engine.captions().captions().archive.at(id), QString::fromUtf8(row.after));
        EXPECT_FALSE(engine.captions().captions().translations.contains(id));
        EXPECT_EQ(rig.asked(Ask::translation), 0);
        // The Japanese line is sent for correction too, though it comes back unchanged.
        EXPECT_EQ(rig.asked(Ask::correction), 1);
        EXPECT_EQ(engine.notes().notes()->stats().pending, 1u);
    }
}

// Before a save the controller waits for the translations on the way, within its limit; a
// model server that hangs costs the limit and no more.
TEST(LiveTranslation, TheWaitBeforeSavingEndsWhenTheLinesAreInOrTheLimitHasPassed) {
    for (const bool hangs : {false, true}) {
        SCOPED_TRACE(hangs ? "hangs" : "answers");
        Rig rig;
        Gate gate;
        rig.answerWith([&](Ask, const std::string& caption) {
            gate.pass();
            return translation(caption);
        });
        auto settings = kModelTranslation;
        settings.emplace_back(QStringLiteral("captionCorrection"), false);
        Engine engine(rig.services(settings));
        TranslationQueue& queue = engine.translationQueue();

        // Nothing on the way: at once, and nothing to say.
        QCoro::waitFor(queue.waitForTranslations(6));
        EXPECT_TRUE(rig.home.logLines("[translate] before saving").isEmpty());

        // Two lines stay under the limit of three workers, so both requests can stand at the gate
        // at once and neither is left in the queue.
        commit(engine, QStringLiteral("one"));
        commit(engine, QStringLiteral("two"));
        ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 2; }));
        // Started as a task and not awaited, because the test itself has to open the gate and move
        // the clock while the wait is running.
        const MainTask wait = MainTask::start(
            [&](std::shared_ptr<CancellationToken>) { return queue.waitForTranslations(6); });
        rig.home.clock->advance(300ms);
        if (!hangs) {
            gate.open();
            // The translations must be in before the clock moves on. Otherwise the steps below
            // could use up the limit while answers were still arriving, and the row would report
            // lines left without.
            ASSERT_TRUE(waitUntil([&] { return queue.translateWorkers() == 0; }));
        }
        // The condition itself moves the clock by 100 ms at each poll, so a hanging server reaches
        // the 6 s limit after about sixty polls.
        ASSERT_TRUE(waitUntil([&] {
            rig.home.clock->advance(100ms);
            return !wait.running();
        }));
        const QStringList said = rig.home.logLines("[translate] before saving: ");
        ASSERT_EQ(said.size(), 1);
        // The first number is what was on the way when the wait began, 2 in both rows; the number
        // at the end of the line is what was still missing when it stopped.
        EXPECT_TRUE(said.front().startsWith(
            "[translate] before saving: 2 translation(s) still on the way, waited "));
        EXPECT_TRUE(said.front().endsWith(hangs ? "s, 2 left without" : "s, 0 left without"))
            << said.front().toStdString();
        if (hangs) {
            EXPECT_TRUE(said.front().contains("waited 6.0s"));
        }
        // In the hanging row this is the first release. Reaching the limit ended the wait but not
        // the requests, so both translations still come in and are stored.
        gate.open();
        ASSERT_TRUE(settled(engine));
        EXPECT_EQ(engine.captions().captions().translations.size(), 2u);
    }
}
} // namespace
} // namespace corvela
