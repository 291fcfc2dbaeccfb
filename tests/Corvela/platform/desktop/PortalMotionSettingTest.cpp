// The reduce-motion setting read from a settings portal of the test's own on a private
// session bus: which of the desktop's settings decides, and changes while it runs.
#include "platform/desktop/PortalMotionSetting.h"

#include "PrivateSessionBus.h"
#include "WaitUntil.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// The portal's settings interface over a table of values; a setting it lacks answers as the
// portal does, with NotFound. Counts the reads, so that a test knows they were answered.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    std::map<std::pair<QString, QString>, QVariant> values;
    int reads = 0;

    // Changes a value and announces it on `bus` as the portal does.
    void change(QDBusConnection& bus, const QString& space, const QString& key,
                const QVariant& value) {
        values[{space, key}] = value;
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(PortalMotionSetting::kPath),
            QString::fromLatin1(PortalMotionSetting::kInterface), QStringLiteral("SettingChanged"));
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }

public slots:
    QDBusVariant ReadOne(const QString& space, const QString& key) {
        ++reads;
        const auto found = values.find({space, key});
        if (found == values.end()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(found->second);
    }
};

class PortalMotion : public test::OnPrivateSessionBus {
protected:
    void SetUp() override {
        OnPrivateSessionBus::SetUp();
        if (IsSkipped()) {
            return;
        }
        client = &connectToBus(QStringLiteral("motion-client"));
        service = &connectToBus(QStringLiteral("motion-portal"));
        ASSERT_TRUE(service->registerObject(QString::fromLatin1(PortalMotionSetting::kPath),
                                            &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QString::fromLatin1(PortalMotionSetting::kService)));
    }
    void TearDown() override {
        setting.reset();
        OnPrivateSessionBus::TearDown();
    }

    // The setting made over the portal, once the answers to its three reads have reached it:
    // the bus keeps the portal's replies in order, so they are in before the answer to a read
    // the test sends after them.
    PortalMotionSetting& start() {
        setting = std::make_unique<PortalMotionSetting>(*client);
        QDBusMessage read = QDBusMessage::createMethodCall(
            QString::fromLatin1(PortalMotionSetting::kService),
            QString::fromLatin1(PortalMotionSetting::kPath),
            QString::fromLatin1(PortalMotionSetting::kInterface), QStringLiteral("ReadOne"));
        read << QStringLiteral("test") << QStringLiteral("last");
        QDBusPendingCallWatcher last(client->asyncCall(read));
        bool answered = false;
        QObject::connect(&last, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
        EXPECT_TRUE(waitUntil([&] { return answered; }));
        EXPECT_EQ(portal.reads, 4);
        return *setting;
    }

    QDBusConnection* client = nullptr;
    QDBusConnection* service = nullptr;
    FakeSettingsPortal portal;
    std::unique_ptr<PortalMotionSetting> setting;
};

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");

TEST_F(PortalMotion, TheFirstSettingTheDesktopHasDecides) {
    struct Case {
        const char* name;
        std::map<std::pair<QString, QString>, QVariant> values;
        bool reduce;
    };
    const Case cases[] = {
        {"no setting at all", {}, false},
        {"the appearance asks for less", {{{kAppearance, "reduced-motion"}, 1u}}, true},
        {"the appearance has no preference, over GNOME's animations off",
         {{{kAppearance, "reduced-motion"}, 0u}, {{kGnome, "enable-animations"}, false}},
         false},
        {"GNOME's animations off", {{{kGnome, "enable-animations"}, false}}, true},
        {"GNOME's animations on", {{{kGnome, "enable-animations"}, true}}, false},
        {"KDE's animation speed 0, as text", {{{kKde, "AnimationDurationFactor"}, "0"}}, true},
        {"KDE's animation speed 0.5", {{{kKde, "AnimationDurationFactor"}, 0.5}}, false},
    };
    for (const Case& c : cases) {
        portal.values = c.values;
        portal.reads = 0;
        EXPECT_EQ(start().reduceMotion(), c.reduce) << c.name;
    }
}

TEST_F(PortalMotion, AChangeWhileRunningAppliesAndIsAnnounced) {
    portal.values = {{{kGnome, "enable-animations"}, true}};
    PortalMotionSetting& motion = start();
    ASSERT_FALSE(motion.reduceMotion());
    QSignalSpy changed(&motion, &MotionSetting::reduceMotionChanged);

    portal.change(*service, kGnome, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(waitUntil([&] { return motion.reduceMotion(); }));
    EXPECT_EQ(changed.count(), 1);

    // The appearance setting coming later wins over the desktop's own.
    portal.change(*service, kAppearance, QStringLiteral("reduced-motion"), 0u);
    ASSERT_TRUE(waitUntil([&] { return !motion.reduceMotion(); }));
    EXPECT_EQ(changed.count(), 2);
    // Another setting of the namespace changes nothing.
    portal.change(*service, kAppearance, QStringLiteral("color-scheme"), 1u);
    portal.change(*service, kAppearance, QStringLiteral("reduced-motion"), 1u);
    ASSERT_TRUE(waitUntil([&] { return motion.reduceMotion(); }));
    EXPECT_EQ(changed.count(), 3);
}

} // namespace
} // namespace corvela

#include "PortalMotionSettingTest.moc"
