// The registration of the program with the desktop portal's host registry, against a
// registry of the test's own on a private session bus.
#include "platform/desktop/PortalRegistry.h"

#include "PrivateSessionBus.h"
#include "WaitUntil.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

// QDBusContext gives a slot access to the call being handled, which is needed both to learn the
// caller and to answer with an error.
class FakeRegistry : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.host.portal.Registry")

public:
    QString appId;
    QString caller;
    QVariantMap options;
    bool refuse = false;

public slots:
    void Register(const QString& id, const QVariantMap& given) {
        if (refuse) {
            // Takes the place of the normal empty reply. Returning at once leaves the recorded
            // fields as they were.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                           QStringLiteral("Could not register app ID: already known"));
            return;
        }
        appId = id;
        options = given;
        // The caller's unique bus name; it can be read only while the call is being handled.
        caller = message().service();
    }
};

class PortalRegistryOnABus : public test::OnPrivateSessionBus {
protected:
    void SetUp() override {
        OnPrivateSessionBus::SetUp();
        // A skip in the base class only leaves the base's SetUp, so without this check the code
        // below would go on without a bus.
        if (IsSkipped()) {
            return;
        }
        // Caller and registry get separate connections, so that the recorded caller is the
        // client's name and not the registry's own.
        client = &connectToBus(QStringLiteral("registry-client"));
        service = &connectToBus(QStringLiteral("registry-service"));
        ASSERT_TRUE(client->isConnected());
    }

    // Not part of SetUp, because one test first needs a bus without a registry. The object is
    // registered before the name, so whoever finds the name can already reach it.
    void serve() {
        ASSERT_TRUE(service->registerObject(QString::fromLatin1(PortalRegistry::kPath), &registry,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QString::fromLatin1(PortalRegistry::kService)));
    }

    // The registry's answer to a registration of `id`.
    std::optional<QString> registerAndWait(const QString& id) {
        // Stays empty only when no answer arrives in time; a success is answered with an empty
        // text.
        std::optional<QString> answer;
        PortalRegistry::registerApp(*client, id, [&](const QString& error) { answer = error; });
        EXPECT_TRUE(pelnor::test::waitUntil([&] { return answer.has_value(); }));
        return answer;
    }

    QDBusConnection* client = nullptr;
    QDBusConnection* service = nullptr;
    FakeRegistry registry;
};

TEST_F(PortalRegistryOnABus, TheConnectionIsRegisteredUnderTheApplicationId) {
    serve();
    EXPECT_EQ(registerAndWait(QStringLiteral("org.pelnor.Corvela")), QString());
    EXPECT_EQ(registry.appId, QStringLiteral("org.pelnor.Corvela"));
    EXPECT_EQ(registry.caller, client->baseService()) << "the portal knows the caller by it";
    EXPECT_TRUE(registry.options.isEmpty());
}

TEST_F(PortalRegistryOnABus, ARefusalOrAMissingPortalIsAnsweredWithItsText) {
    // value_or("") makes a missing answer fail here as well, just like an empty one.
    EXPECT_FALSE(registerAndWait(QStringLiteral("org.pelnor.Corvela")).value_or("").isEmpty())
        << "no portal on the bus";
    serve();
    registry.refuse = true;
    // Only the message of the D-Bus error is passed on, without the error's name.
    EXPECT_EQ(registerAndWait(QStringLiteral("org.pelnor.Corvela")),
              QStringLiteral("Could not register app ID: already known"));
}

} // namespace
} // namespace corvela

#include "PortalRegistryTest.moc"
