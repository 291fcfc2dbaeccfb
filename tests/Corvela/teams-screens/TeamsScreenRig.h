#pragma once

#include "session/Engine.h"
#include "teams/Teams.h"

#include "platform/websignin/FakeWebSignIn.h"
#include "platform/websignin/LoopbackWebSignIn.h"

#include "BrowserStandIn.h"
#include "FakeMicrosoft.h"
#include "Screen.h"
#include "TempHome.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace corvela::test {

// The whole controller in a temporary home with its Teams connection pointed at the identity
// platform and Graph on loopback; the sign-in's browser is the stand-in that follows the
// sign-in page's redirect, or a fake web sign-in that waits for the test.
class TeamsScreenRig : public ::testing::Test {
protected:
    enum class Browser { StandIn, Waiting };

    void TearDown() override;

    // Starts the controller; `registered` stores the app registration of the fake service.
    void start(bool registered, Browser browser = Browser::StandIn);
    // A sign-in made earlier, whose refresh token the service knows.
    void storeSignIn();
    // The screen `type` of Pelnor.Teams with the engine and `properties`.
    void load(const QString& type, QVariantMap properties = {});

    QQuickItem* item(const char* name) const { return screen->find(QString::fromLatin1(name)); }
    bool shows(const char* name) const { return item(name)->isVisible(); }
    QString textOf(const char* name) const { return item(name)->property("text").toString(); }
    // Grabs the screen in both languages and palettes.
    void grab(const char* name);
    // The interface language switched as the settings switch it.
    void switchLanguage(const QString& lang);

    static QJsonObject message(const QString& id, const QString& from, const QString& html,
                               const QString& at = {});
    static FakeMicrosoft::Chat chat(const QString& id, const QString& topic, const QString& kind,
                                    const QString& preview = {}, const QString& at = {});

    TempHome home;
    FakeMicrosoft microsoft{home.clock};
    BrowserStandIn browser;
    std::shared_ptr<FakeWebSignIn> waitingBrowser;
    std::unique_ptr<Engine> engine;
    Teams* teams = nullptr;
    std::unique_ptr<Screen> screen;
};

} // namespace corvela::test
