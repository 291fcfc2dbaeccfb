/*
 * Runs the on-device translator against a fake platform and a clock that the tests move by hand.
 * Preparing a language pair publishes a configuration, a TranslationSessionHost turns it into a
 * session on the platform, and lines given to translate() wait for that session and are then
 * served by it. The tests play the backend by answering a session's requests, and call settle() so
 * that suspended coroutines can go on before anything is checked. Log lines and status texts are
 * collected in order, because which messages appear is part of what is tested.
 */
#include "languages/OnDeviceTranslator.h"

#include "FakeClock.h"
#include "LogLetter.h"
#include "QtPrinters.h"
#include "languages/TranslationSessionHost.h"
#include "platform/translation/FakeOnDeviceTranslation.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Availability = OnDeviceTranslation::Availability;

// Runs a translation as a caller would and keeps its result once it is there.
struct Call {
    // Empty while the translation is still running. Once set, the inner value is either the text
    // or an error, so reading the text takes two dereferences.
    std::optional<Translator::Result> result;
};

// The text and the Call are taken by value because the coroutine outlives the caller's statement;
// the translator is a reference and must outlive the coroutine.
QCoro::Task<> run(OnDeviceTranslator& translator, QString text, std::shared_ptr<Call> call) {
    call->result = co_await translator.translate(std::move(text), {});
}

class OnDeviceTranslatorTest : public ::testing::Test {
protected:
    OnDeviceTranslatorTest()
        : platform_(std::make_shared<FakeOnDeviceTranslation>()),
          clock_(std::make_shared<pelnor::test::FakeClock>()),
          translator_(platform_, clock_, [this](pelnor::LogLevel level, std::string_view message) {
              log_ << QChar(pelnor::test::logLetter(level)) + u' ' + QString::fromUtf8(message);
          }) {
        translator_.onStatus = [this](const QString& text) { statuses_ << text; };
        // The one pair installed for every test. Others have to be inserted before prepare();
        // en|ja is left out on purpose and reads as unsupported.
        platform_->availabilities.insert(QStringLiteral("en|es"), Availability::Installed);
    }

    // Lets every queued resumption run.
    static void settle() {
        // One resumption may queue the next, so a single pass is not enough. The count is fixed
        // because a line may rightly stay pending, and waiting for it to finish would then never
        // end.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<Call> translate(const char* text) {
        // The Call is shared between the test and the coroutine, so it stays valid whichever
        // finishes first. The task itself is dropped and the coroutine runs on without it.
        auto call = std::make_shared<Call>();
        (void)run(translator_, QString::fromUtf8(text), call);
        settle();
        return call;
    }

    FakeTranslationSession& session(qsizetype index) { return *platform_->sessions.at(index); }

    std::shared_ptr<FakeOnDeviceTranslation> platform_;
    std::shared_ptr<pelnor::test::FakeClock> clock_;
    QStringList log_;
    QStringList statuses_;
    // Declared last, so it is built after log_ and statuses_ and destroyed before them; its
    // callbacks write to both.
    OnDeviceTranslator translator_;
};

TEST_F(OnDeviceTranslatorTest, PreparingSetsThePairOnceAndRefusesOneLanguage) {
    int published = 0;
    QObject::connect(&translator_, &OnDeviceTranslator::configurationChanged, [&] { ++published; });
    translator_.prepare(QStringLiteral("en"), QStringLiteral("es"));
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(translator_.usable());
    EXPECT_EQ(translator_.unusableReason(),
              QStringLiteral("正在准备本机翻译（Apertium）… / preparing on-device translation "
                             "(Apertium)…"));
    // Asking for the same pair again must publish nothing, or every repeated call would look like
    // a change of languages.
    translator_.prepare(QStringLiteral("en"), QStringLiteral("es"));
    EXPECT_EQ(published, 1);

    // Two scripts of one language are the same language.
    translator_.prepare(QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"));
    // Dropping the configuration counts as a change too, so listeners hear that the earlier pair
    // is gone.
    EXPECT_EQ(published, 2);
    EXPECT_FALSE(translator_.hasConfiguration());
    EXPECT_EQ(translator_.unusableReason(), QStringLiteral("源语言和目标语言相同 / same language"));

    // An empty source stands for detection and is stored as no source at all, not as an empty
    // code.
    translator_.prepare(QString(), QStringLiteral("es"));
    ASSERT_TRUE(translator_.configuration());
    EXPECT_EQ(translator_.configuration()->source, std::nullopt);
}

TEST_F(OnDeviceTranslatorTest, ALineWaitingForTheSessionIsTranslatedOnceItIsReady) {
    TranslationSessionHost host(translator_, platform_);
    translator_.prepare(QStringLiteral("en"), QStringLiteral("es"));
    auto call = translate("hello"); // asked before the session is there
    // translate() settles before it returns, so by now the host has opened the session and the
    // waiting line has reached it, though it is not answered yet.
    ASSERT_EQ(platform_->sessions.size(), 1);
    EXPECT_TRUE(translator_.usable());
    EXPECT_EQ(translator_.unusableReason(), QString());
    EXPECT_EQ(log_, (QStringList{"I [translation] en → es status: installed"}));
    ASSERT_EQ(session(0).requested, (QStringList{"hello"}));
    session(0).answer(QStringLiteral("hola"));
    settle();
    ASSERT_TRUE(call->result);
    EXPECT_EQ(**call->result, QStringLiteral("hola"));

    // Detection skips the availability check.
    const int checks = platform_->availabilityCalls;
    // The new configuration opens a second session, and the missing source is handed on to it.
    translator_.prepare(QString(), QStringLiteral("es"));
    settle();
    EXPECT_EQ(platform_->availabilityCalls, checks);
    ASSERT_EQ(platform_->sessions.size(), 2);
    EXPECT_EQ(session(1).source, std::nullopt);
}

TEST_F(OnDeviceTranslatorTest, WithoutASessionALineFailsAfterTenSeconds) {
    // No host exists in this test, so nothing ever opens a session and the line can only wait.
    auto call = translate("hello");
    clock_->advance(9s);
    settle();
    // Nine seconds are still within the limit; the tenth, added next, ends the wait.
    EXPECT_FALSE(call->result);
    clock_->advance(1s);
    settle();
    ASSERT_TRUE(call->result);
    ASSERT_FALSE(*call->result);
    // Code 5 marks a line that never got a session; lines cut off by a restart carry code 4
    // instead.
    EXPECT_EQ(call->result->error(), TranslationError::session(5));
    EXPECT_EQ(call->result->error().domain(), QStringLiteral("Pelnor"));
    EXPECT_EQ(log_, (QStringList{"W [translation] no session after 10 s, line left untranslated"}));
}

TEST_F(OnDeviceTranslatorTest, TwoTimeoutsInARowRestartTheSessionAndEndTheQueuedLines) {
    TranslationSessionHost host(translator_, platform_);
    translator_.prepare(QStringLiteral("en"), QStringLiteral("es"));
    settle();
    ASSERT_EQ(platform_->sessions.size(), 1);

    // A single timeout fails only its own line; a success resets the count.
    auto first = translate("one");
    clock_->advance(20s);
    settle();
    ASSERT_TRUE(first->result);
    EXPECT_EQ(first->result->error(), TranslationError::timeout());
    // The timeout also cancels the work in the session instead of merely giving up on its result.
    EXPECT_EQ(session(0).cancels, 1);
    auto second = translate("two");
    // The empty answer belongs to "one", which has already failed. It must not be taken for the
    // result of "two", which gets "dos".
    session(0).answer(QString()); // the abandoned first translation answers late
    session(0).answer(QStringLiteral("dos"));
    settle();
    ASSERT_TRUE(second->result);
    EXPECT_EQ(**second->result, QStringLiteral("dos"));

    // "two" succeeded, so counting starts again: "three" is timeout 1 in a row and "four" is 2,
    // which triggers the restart.
    auto third = translate("three");
    clock_->advance(20s);
    settle();
    auto fourth = translate("four");
    auto fifth = translate("five"); // still queued when the session gives up
    // "four" and "five" have waited equally long, but the time limit runs for the line being
    // served. "five" therefore ends with the session's error, not with a timeout.
    clock_->advance(20s);
    settle();
    ASSERT_TRUE(third->result && fourth->result && fifth->result);
    EXPECT_EQ(third->result->error(), TranslationError::timeout());
    EXPECT_EQ(fourth->result->error(), TranslationError::timeout());
    EXPECT_EQ(fifth->result->error(), TranslationError::session(4));
    // The first entry, logged when the session was first prepared, is left out. The last one is
    // the same availability message again, from preparing the replacement session.
    EXPECT_EQ(log_.mid(1), (QStringList{
                               "W [translation] timed out after 20 s (1 in a row): one",
                               "W [translation] timed out after 20 s (1 in a row): three",
                               "W [translation] timed out after 20 s (2 in a row): four",
                               "W [translation] restarting the translation session",
                               "I [translation] en → es status: installed",
                           }));
    EXPECT_EQ(statuses_, (QStringList{"[翻译] 本机翻译无响应，正在重建会话 / on-device translation "
                                      "(Apertium) hung, restarting the session"}));
    // A new session serves the next line.
    ASSERT_EQ(platform_->sessions.size(), 2);
    auto sixth = translate("six");
    ASSERT_EQ(session(1).requested, (QStringList{"six"}));
    session(1).answer(QStringLiteral("seis"));
    settle();
    EXPECT_EQ(**sixth->result, QStringLiteral("seis"));
}

TEST_F(OnDeviceTranslatorTest, AnUnsupportedPairStillServesAndSaysWhy) {
    TranslationSessionHost host(translator_, platform_);
    translator_.prepare(QStringLiteral("en"), QStringLiteral("ja"));
    auto call = translate("hello");
    EXPECT_FALSE(translator_.usable());
    EXPECT_EQ(translator_.unusableReason(),
              QStringLiteral("本机翻译不支持 en → ja / on-device translation (Apertium) does not "
                             "support en → ja"));
    EXPECT_EQ(statuses_,
              (QStringList{"[翻译] 本机翻译（Apertium）不支持 en → ja，请在设置里改用 AI / "
                           "pair unsupported, switch to AI"}));
    // usable() reports a problem but does not block anything: the line still goes to the session,
    // and the backend's own refusal becomes its error.
    ASSERT_EQ(session(0).requested, (QStringList{"hello"}));
    session(0).answer(std::unexpected(QStringLiteral("no such pair")));
    settle();
    EXPECT_EQ(call->result->error(), TranslationError::backend(QStringLiteral("no such pair")));
}

TEST_F(OnDeviceTranslatorTest, AFailedPreparationNamesTheLanguagePack) {
    platform_->availabilities.insert(QStringLiteral("en|de"), Availability::Supported);
    // Has to be set before the host opens the session, because preparation starts from there.
    platform_->prepareResult = std::unexpected(QStringLiteral("no pack"));
    TranslationSessionHost host(translator_, platform_);
    translator_.prepare(QStringLiteral("en"), QStringLiteral("de"));
    settle();
    ASSERT_EQ(platform_->sessions.size(), 1);
    // The user is told once that a pack is needed. The failure that follows goes to the log and
    // into unusableReason(), not into a second status.
    EXPECT_EQ(statuses_.size(), 1);
    EXPECT_TRUE(statuses_[0].startsWith(QStringLiteral("[翻译] 需要安装 en → de 语言包")));
    EXPECT_EQ(translator_.unusableReason(),
              QStringLiteral("语言包未就绪 / language pack not ready: no pack"));
    EXPECT_TRUE(log_.contains(QStringLiteral("I [translation] prepare failed: no pack")));
}

TEST_F(OnDeviceTranslatorTest, ANewPairEndsTheOldSessionAndItsQueuedLines) {
    TranslationSessionHost host(translator_, platform_);
    platform_->availabilities.insert(QStringLiteral("en|fr"), Availability::Installed);
    translator_.prepare(QStringLiteral("en"), QStringLiteral("es"));
    settle();
    // "one" is being served by the session and "two" waits behind it, so the change of pair meets
    // them in different states.
    auto inFlight = translate("one");
    auto queued = translate("two");

    // The old session is replaced while the new one is still preparing.
    translator_.prepare(QStringLiteral("en"), QStringLiteral("fr"));
    QCoreApplication::processEvents();
    settle();
    ASSERT_EQ(platform_->sessions.size(), 2);
    // The replaced session may still finish the line it was working on. The queued line is
    // cancelled and not moved over, since the new session translates into another language.
    session(0).answer(QStringLiteral("uno"));
    settle();
    EXPECT_EQ(**inFlight->result, QStringLiteral("uno"));
    EXPECT_EQ(queued->result->error(), TranslationError::cancelled());

    // A session replaced while preparing leaves the state to its successor.
    auto slow = std::make_shared<FakeOnDeviceTranslation>();
    OnDeviceTranslator other(slow, clock_, [](pelnor::LogLevel, std::string_view) {});
    TranslationSessionHost otherHost(other, slow);
    slow->availabilities.insert(QStringLiteral("en|es"), Availability::Installed);
    // Keeps the first session's preparation open until finishPrepare(), so that the pair can
    // change in the middle of it.
    slow->holdPrepare = true;
    other.prepare(QStringLiteral("en"), QStringLiteral("es"));
    settle();
    ASSERT_EQ(slow->sessions.size(), 1);
    // Released before the second prepare(), so that the new session runs through while the first
    // is still held.
    slow->holdPrepare = false;
    other.prepare(QStringLiteral("en"), QStringLiteral("ja"));
    settle();
    ASSERT_EQ(slow->sessions.size(), 2);
    const QString reason = other.unusableReason();
    // The late finish is for en → es, an installed pair. If it were applied, the translator would
    // turn usable although its current pair, en → ja, is unsupported.
    slow->sessions[0]->finishPrepare();
    settle();
    EXPECT_EQ(other.unusableReason(), reason);
    EXPECT_FALSE(other.usable());
}

} // namespace
} // namespace corvela
