// The start screen in the interface languages that come from the translations table: after a
// live switch to Japanese or German no interface text is left in English.
#include "start/screens/StartEvent.h"

#include "session/Engine.h"

#include "LeftInEnglish.h"
#include "Screen.h"
#include "StartScreenHome.h"
#include "WaitUntil.h"

#include <QQuickItem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;
using ::testing::IsEmpty;

// The controller runs without a session here, since the start screen is what shows before one.
class InterfaceLanguagesView : public test::StartScreenHome {
protected:
    void SetUp() override { makeEngine(services()); }
    void switchLanguage(const QString& lang) {
        settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
        // A switch can set the readiness checks going again, so the screen is read only once they
        // are over and their texts are in.
        const Readiness& checklist = engine->readiness().readiness();
        ASSERT_TRUE(waitUntil([&] { return !checklist.checking(); }));
        screen->settle();
    }
};

TEST_F(InterfaceLanguagesView, TheStartScreenLeavesNoEnglishAfterALiveSwitch) {
    screen = std::make_unique<Screen>(
        QStringLiteral("Pelnor.Start"), QStringLiteral("StartEventView"),
        QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())},
                    {QStringLiteral("fixedProject"), QStringLiteral("Apollo")}},
        QSize(760, 0));
    ASSERT_TRUE(screen->ready());
    const Readiness& checklist = engine->readiness().readiness();
    // An empty checklist would also count as not checking, so its items are waited for as well.
    ASSERT_TRUE(waitUntil([&] { return !checklist.items().empty() && !checklist.checking(); }));
    screen->settle();
    // The search must find English on the English screen first; otherwise an empty result after a
    // switch would prove nothing.
    ASSERT_THAT(test::leftInEnglish(*screen, QStringLiteral("ja")), ::testing::Not(IsEmpty()))
        << "the English screen is English";

    // German follows Japanese directly, so texts left over from an earlier switch would show as
    // well as untranslated ones.
    for (const QString& lang : {QStringLiteral("ja"), QStringLiteral("de")}) {
        switchLanguage(lang);
        EXPECT_THAT(test::leftInEnglish(*screen, lang), IsEmpty()) << lang.toStdString();
        test::grabIn(*screen, QStringLiteral("start"), QStringLiteral("start-languages"), lang);
    }
}

} // namespace
} // namespace corvela
