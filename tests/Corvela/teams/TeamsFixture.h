#pragma once

#include "BrowserStandIn.h"
#include "FakeClock.h"
#include "FakeMicrosoft.h"

#include "platform/secrets/MemorySecretBackend.h"
#include "platform/websignin/FakeWebSignIn.h"
#include "platform/websignin/LoopbackWebSignIn.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "teams/Teams.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << texts.join(QStringLiteral("\n")).toStdString();
}

namespace corvela {

inline void PrintTo(const TeamsFailure& failure, std::ostream* out) {
    *out << "TeamsFailure(" << int(failure.kind) << ", " << failure.status << ", "
         << failure.message.text().toStdString() << ", " << failure.description().toStdString()
         << ")";
}

} // namespace corvela

namespace corvela::test {

// A Teams connection in a temporary home, registered for FakeMicrosoft (whose address the
// service setting points at), with an in-memory secret store and the test's clock. The
// sign-in page goes to the real loopback listener and the browser stand-in, or to
// FakeWebSignIn.
struct TeamsFixture {
    enum class Web { Loopback, Fake };

    explicit TeamsFixture(Web web = Web::Loopback, bool registered = true);

    std::unique_ptr<Teams> make();
    // The entries of a sign-in made earlier, with a refresh token the service knows.
    void storeEarlierSignIn(const QString& refreshToken = QStringLiteral("refresh-earlier"));
    // Signs in through the browser; fails the test when it does not connect.
    void signIn();
    // Every log line, joined by "\n".
    QString logText() const { return logged.join(u'\n'); }
    // No token, code, verifier or state of any request made so far is in the log.
    void expectNoSecretsLogged() const;

    template <class T> T run(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }

    Web web;
    QTemporaryDir dir;
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    FakeMicrosoft microsoft{clock};
    Settings settings{dir.filePath(QStringLiteral("Pelnor.json"))};
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    SecretStore secrets{backend, dir.filePath(QStringLiteral("secrets.json")), {}};
    QNetworkAccessManager network;
    BrowserStandIn browser;
    LoopbackWebSignIn loopback{browser};
    FakeWebSignIn fakeWeb;
    QStringList logged;
    int uploads = 0;
    std::unique_ptr<Teams> teams;
};

} // namespace corvela::test
