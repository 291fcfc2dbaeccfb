/*
 * Checks when the user is asked before text goes to an AI service, and what is remembered of the
 * answer. A request looks at the endpoint's host and the stored answer, shows the alert if needed,
 * and suspends until the alert is answered. The fake alert holds each question open, so a test
 * answers from a timer that fires while waitFor runs the event loop. The stored value is the host
 * for a yes and the host with a leading "!" for a no.
 */
#include "settings/AiConsent.h"

#include "TestHome.h"
#include "async/CoreAwait.h"
#include "languages/L10n.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Answers when the test says so; remembers what it was asked.
class ScriptedAlert final : public ConsentAlert {
public:
    // The question is recorded before the task suspends, so tests can count questions that are
    // still open. The promise kept in the list shares its state with the local one, which is how
    // answer() wakes this task. A future that fails counts as a no.
    QCoro::Task<bool> showAlert(QString message, QString informativeText) override {
        messages.append(message);
        informative.append(informativeText);
        pelnor::Promise<bool> answer;
        pending.append(answer);
        auto result = co_await awaitCore(answer.future());
        co_return result.value_or(false);
    }
    // Answers the oldest open question. There must be one, as takeFirst() needs a list that is not
    // empty.
    void answer(bool allow) { pending.takeFirst().set(allow); }
    QStringList messages;
    QStringList informative;
    QList<pelnor::Promise<bool>> pending;
};

struct Fixture {
    Settings settings{test::freshFolder("consent") + QStringLiteral("/Pelnor.json")};
    ScriptedAlert alert;
    AiProvider kimi = AiProvider::find("kimi");

    QCoro::Task<bool> request(const QString& endpoint) {
        return AiConsent::request(kimi, endpoint, settings, alert);
    }
};

// A private network address needs no consent, and a stored yes is matched by host whatever its
// letter case.
TEST(ConsentRequest, LocalEndpointsAndKnownAnswersNeedNoQuestion) {
    Fixture f;
    EXPECT_TRUE(QCoro::waitFor(f.request("http://192.168.1.4:1234/v1")));
    f.settings.setValue("aiConsent_kimi", QStringLiteral("api.moonshot.cn"));
    EXPECT_TRUE(QCoro::waitFor(f.request("https://API.moonshot.cn/v1")));
    EXPECT_TRUE(f.alert.messages.isEmpty());
}

TEST(ConsentRequest, AsksNamesTheServiceAndHostAndStoresTheAnswer) {
    Fixture f;
    L10n::setLang("en");
    // The timer fires only when waitFor runs the event loop. By then the request has shown its
    // alert, so there is a question to answer.
    QTimer::singleShot(0, [&] { f.alert.answer(true); });
    EXPECT_TRUE(QCoro::waitFor(f.request("https://api.moonshot.cn/v1")));
    ASSERT_EQ(f.alert.messages.size(), 1);
    EXPECT_EQ(f.alert.messages[0], "Allow sending text to Kimi (Moonshot)?");
    EXPECT_TRUE(f.alert.informative[0].startsWith(
        "When you use this service, Corvela sends this to Kimi (Moonshot) (api.moonshot.cn): "));
    EXPECT_TRUE(f.alert.informative[0].contains("Audio is not sent. Kimi (Moonshot) handles"));
    EXPECT_EQ(f.settings.string("aiConsent_kimi"), "api.moonshot.cn");
}

// The stored refusal does not settle an explicit request: the question comes up again, and a
// second no leaves the stored value as it was.
TEST(ConsentRequest, AnExplicitRequestAsksAgainAfterARefusal) {
    Fixture f;
    f.settings.setValue("aiConsent_kimi", QStringLiteral("!api.moonshot.cn"));
    QTimer::singleShot(0, [&] { f.alert.answer(false); });
    EXPECT_FALSE(QCoro::waitFor(f.request("https://api.moonshot.cn/v1")));
    EXPECT_EQ(f.alert.messages.size(), 1);
    EXPECT_EQ(f.settings.string("aiConsent_kimi"), "!api.moonshot.cn");
    EXPECT_TRUE(test::loggedText().contains("I [consent] not allowed: kimi\n"));
}

// Only one question can be open at a time. The second request fails without an alert and stores
// nothing, because its refusal is not an answer from the user; the first one can still be allowed.
TEST(ConsentRequest, WhileOneQuestionIsUpAnotherRequestIsRefusedAtOnce) {
    Fixture f;
    auto first = f.request("https://api.moonshot.cn/v1");
    QCoreApplication::processEvents();
    ASSERT_EQ(f.alert.pending.size(), 1);
    EXPECT_FALSE(QCoro::waitFor(f.request("https://other.moonshot.cn/v1")));
    EXPECT_FALSE(f.settings.isStored("aiConsent_kimi"));
    QTimer::singleShot(0, [&] { f.alert.answer(true); });
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_EQ(f.alert.messages.size(), 1);
}

// The language is shared by the whole process, so the test sets it back to English at the end for
// the tests that expect English text.
TEST(ConsentRequest, TheChineseTextNamesTheApplicationInTheInterfaceScript) {
    Fixture f;
    L10n::setLang("zh");
    EXPECT_TRUE(
        AiConsent::disclosureText(f.kimi, "api.moonshot.cn")
            .startsWith(
                "用这个服务时，会议助手会把这些内容发到 Kimi (Moonshot)（api.moonshot.cn）"));
    L10n::setLang("zh-Hant");
    EXPECT_TRUE(AiConsent::disclosureText(f.kimi, "h").contains("會議助手"))
        << AiConsent::disclosureText(f.kimi, "h").toStdString();
    L10n::setLang("en");
}

// Returns true only when the stored country changes. The code comes from the territory, not the
// language: de_AT gives AUT. The C locale has no territory, so the last known country stays.
TEST(ConsentRequest, TheStorefrontIsTheCountryOfTheLocale) {
    Fixture f;
    EXPECT_TRUE(AiConsent::updateStorefrontCountry(f.settings, QLocale("zh_CN")));
    EXPECT_EQ(f.settings.string("storefrontCountry"), "CHN");
    EXPECT_TRUE(test::loggedText().contains("I [store] storefront CHN\n"));
    EXPECT_FALSE(AiConsent::updateStorefrontCountry(f.settings, QLocale("zh_CN")));
    EXPECT_TRUE(AiConsent::updateStorefrontCountry(f.settings, QLocale("de_AT")));
    EXPECT_EQ(f.settings.string("storefrontCountry"), "AUT");
    EXPECT_FALSE(AiConsent::updateStorefrontCountry(f.settings, QLocale::c()));
    EXPECT_EQ(f.settings.string("storefrontCountry"), "AUT");
}

} // namespace
} // namespace corvela
