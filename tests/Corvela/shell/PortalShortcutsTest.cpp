// The desktop portal's global shortcuts against a portal of the test's own on a private
// session bus, speaking the portal's wire format: requests answered by Response signals,
// presses as Activated signals, the session closed when the keys are let go.
#include "platform/shortcuts/PortalShortcuts.h"
#include "platform/shortcuts/X11KeyGrabs.h"

#include "PrivateSessionBus.h"
#include "WaitUntil.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// The portal's session object: it only needs to be closable.
class PortalSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    // A count and not a flag, so that closing twice would not pass for closing once.
    int closed = 0;
public slots:
    void Close() { ++closed; }
};

class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    explicit FakePortal(QDBusConnection connection) : connection_(std::move(connection)) {}
    // Readable over the bus because servePortal() exports the properties along with the slots.
    uint version() const { return 1; }

    // Signals Activated for `id` in `session`.
    void activate(const QString& session, const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            PortalShortcuts::kPath, PortalShortcuts::kInterface, QStringLiteral("Activated"));
        // The order and the types make up the signal's signature: session path, id, an unsigned
        // 64-bit time and a map of options.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(42)
               << QVariantMap();
        connection_.send(signal);
    }

    // The ids the user lets the program have; every one asked when empty.
    QStringList granted;
    // 0 means success; another value is sent as a refusal.
    uint bindResponse = 0;
    QList<PortalShortcut> asked;
    PortalSession session;
    const QString sessionPath = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/s");

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        created = options;
        // Registered before the answer goes out, so the session can be closed as soon as the
        // client learns its path.
        connection_.registerObject(sessionPath, &session, QDBusConnection::ExportAllSlots);
        return answer(options, 0, {{QStringLiteral("session_handle"), sessionPath}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<PortalShortcut>& shortcuts, const QString&,
                                  const QVariantMap& options) {
        boundSession = session.path();
        asked = shortcuts;
        QList<PortalShortcut> given;
        // With "start-stop" and "overlay" granted out of three asked, "pause-resume" is dropped.
        // The ids given back keep the order in which they were asked.
        for (const PortalShortcut& shortcut : shortcuts) {
            if (granted.isEmpty() || granted.contains(shortcut.id)) {
                given.push_back({shortcut.id,
                                 {{QStringLiteral("description"),
                                   shortcut.properties.value(QStringLiteral("description"))}}});
            }
        }
        // The list is sent even with a refusing response, so a client has to look at the response
        // before it trusts the ids.
        return answer(options, bindResponse,
                      {{QStringLiteral("shortcuts"), QVariant::fromValue(given)}});
    }

public:
    QVariantMap created;
    QString boundSession;

private:
    // The request's path from the caller's name and token; the Response follows the reply.
    QDBusObjectPath answer(const QVariantMap& options, uint response, QVariantMap results) {
        // A unique name such as ":1.42" loses its colon and becomes "1_42", since a dot may not
        // occur in an object path. With the token "t" the path ends in "request/1_42/t".
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                             u'/' + options.value(QStringLiteral("handle_token")).toString();
        // A timer of 0 fires once control is back in the event loop, after this slot's reply has
        // been sent. The values are captured by copy, because the locals are gone by then and
        // message() no longer refers to this call.
        QTimer::singleShot(0, this, [this, path, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << results;
            connection_.send(signal);
        });
        return QDBusObjectPath(path);
    }

    QDBusConnection connection_;
};

class OnAPrivateBus : public test::OnPrivateSessionBus {
protected:
    void SetUp() override {
        OnPrivateSessionBus::SetUp();
        if (IsSkipped()) {
            return;
        }
        client = &connectToBus(QStringLiteral("portal-client"));
        service = &connectToBus(QStringLiteral("portal-service"));
        ASSERT_TRUE(client->isConnected());
        // Qt D-Bus can carry these types only once they are registered, so this comes before the
        // portal with its BindShortcuts slot is exported.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
    }
    void TearDown() override {
        // The portal is exported on a connection of the base class's bus, so it is removed before
        // that bus is taken down.
        portal.reset();
        OnPrivateSessionBus::TearDown();
    }

    // Called by each test when it wants a portal, so that a bus without one can be tried first.
    void servePortal() {
        portal = std::make_unique<FakePortal>(*service);
        ASSERT_TRUE(service->registerObject(PortalShortcuts::kPath, portal.get(),
                                            QDBusConnection::ExportAllSlots |
                                                QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(service->registerService(PortalShortcuts::kService));
    }

    // The character is the last key of each combination: 's' is asked for as "CTRL+ALT+LOGO+s".
    static const inline std::vector<GlobalShortcuts::Key> kKeys = {
        {"start-stop", "Start or end a session", 's'},
        {"pause-resume", "Pause or resume listening", 'p'},
        {"overlay", "Show or hide the captions", 'o'},
    };

    QDBusConnection* client = nullptr;
    QDBusConnection* service = nullptr;
    std::unique_ptr<FakePortal> portal;
};

TEST_F(OnAPrivateBus, ThePortalIsChosenOnlyWhereItOffersGlobalShortcuts) {
    // With no portal on the bus yet, the choice falls to the X11 key grabs.
    EXPECT_FALSE(PortalShortcuts::offered(*client));
    EXPECT_EQ(GlobalShortcuts::forThisDesktop(*client)->kind(), "X11");
    servePortal();
    // The check waits for its answer, which a portal in this thread could not give.
    QThread thread;
    // The portal's slots and properties are now served by the other thread's event loop, while
    // this thread blocks in the calls below.
    portal->moveToThread(&thread);
    thread.start();
    EXPECT_TRUE(PortalShortcuts::offered(*client));
    EXPECT_EQ(GlobalShortcuts::forThisDesktop(*client)->kind(), "desktop portal");
    thread.quit();
    // The thread has to have ended before its QThread is destroyed here, and before TearDown
    // deletes the portal that lives in it.
    thread.wait();
}

TEST_F(OnAPrivateBus, TheKeysAreBoundInASessionAndItsPressesArrive) {
    servePortal();
    portal->granted = {"start-stop", "overlay"}; // the user kept two of them
    PortalShortcuts shortcuts(*client);
    std::optional<GlobalShortcuts::Bound> bound;
    QStringList pressed;
    shortcuts.bind(
        kKeys, [&](const QString& id) { pressed << id; },
        [&](const GlobalShortcuts::Bound& answer) { bound = answer; });
    // The answer takes two requests, one for the session and one for the keys, each with its own
    // Response, so the event loop has to run.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return bound.has_value(); }));
    EXPECT_FALSE(bound->failure);
    EXPECT_EQ(bound->ids, (QStringList{"start-stop", "overlay"}));
    // A key left out is named by its combination for the user to read, not by its id:
    // "pause-resume" with 'p' becomes Ctrl+Alt+Super+P.
    EXPECT_EQ(bound->leftOut, QStringList{"Ctrl+Alt+Super+P"});

    EXPECT_FALSE(portal->created.value("session_handle_token").toString().isEmpty());
    EXPECT_EQ(portal->boundSession, portal->sessionPath);
    ASSERT_EQ(portal->asked.size(), 3);
    EXPECT_EQ(portal->asked[0].id, "start-stop");
    EXPECT_EQ(portal->asked[0].properties.value("preferred_trigger").toString(), "CTRL+ALT+LOGO+s");
    EXPECT_EQ(portal->asked[2].properties.value("description").toString(),
              "Show or hide the captions");

    // Presses of this session only, after the signal.
    portal->activate("/org/freedesktop/portal/desktop/session/1_1/other", "overlay");
    // D-Bus keeps the order of messages from one sender. Once this press has arrived, the one for
    // the other session has been handled too, so a single entry proves that it was ignored.
    portal->activate(portal->sessionPath, "overlay");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !pressed.isEmpty(); }));
    EXPECT_EQ(pressed, QStringList{"overlay"});

    // Letting go closes the session; a later press is not reported.
    shortcuts.unbind();
    // The request to close travels over the bus, so it is waited for and not expected at once.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return portal->session.closed == 1; }));
    portal->activate(portal->sessionPath, "start-stop");
    // A press that must not arrive cannot be waited for; the event loop gets 100 ms in which a
    // wrong report would show up.
    QTest::qWait(100);
    EXPECT_EQ(pressed, QStringList{"overlay"});
}

TEST_F(OnAPrivateBus, ARefusalOrAMissingPortalIsAFailure) {
    {
        // The block ends this object's life before a portal appears, so the second half starts
        // with a fresh one.
        PortalShortcuts shortcuts(*client);
        std::optional<GlobalShortcuts::Bound> bound;
        // No press is sent in this test, so no handler is given.
        shortcuts.bind(kKeys, nullptr,
                       [&](const GlobalShortcuts::Bound& answer) { bound = answer; });
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return bound.has_value(); }));
        ASSERT_TRUE(bound->failure);
        EXPECT_TRUE(bound->failure->startsWith("CreateSession failed: "))
            << bound->failure->toStdString();
    }
    servePortal();
    // Creating the session still succeeds; only the binding is refused, which leaves a session
    // that has to be closed.
    portal->bindResponse = 1; // the user cancelled the desktop's dialog
    PortalShortcuts shortcuts(*client);
    std::optional<GlobalShortcuts::Bound> bound;
    shortcuts.bind(kKeys, nullptr, [&](const GlobalShortcuts::Bound& answer) { bound = answer; });
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return bound.has_value(); }));
    EXPECT_EQ(bound->failure, "the desktop portal refused the shortcuts (response 1)");
    // The portal did send all three ids along with its refusal, so this shows that they are not
    // taken over.
    EXPECT_TRUE(bound->ids.isEmpty());
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return portal->session.closed == 1; }))
        << "the refused session is closed";
}

} // namespace
} // namespace corvela

#include "PortalShortcutsTest.moc"
