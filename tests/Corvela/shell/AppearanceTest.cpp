// The light and dark palettes judged as a reader would: every pair of roles the screens
// draw text on, frame controls or mark choices with, in both schemes and in desktop accent
// colours of every kind; and the desktop's look read from a settings portal of the test's
// own on a private session bus.
#include "shell/Appearance.h"

#include "languages/InterfaceFont.h"

#include "platform/desktop/DesktopLook.h"
#include "platform/desktop/PortalDesktopLook.h"

#include "PrivateSessionBus.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace corvela {
namespace {

// The relative luminance and contrast ratio of the accessibility guidelines.
double luminance(const QColor& color) {
    const auto linear = [](double part) {
        return part <= 0.03928 ? part / 12.92 : std::pow((part + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double one = luminance(a) + 0.05;
    const double other = luminance(b) + 0.05;
    return one > other ? one / other : other / one;
}

struct Pair {
    QPalette::ColorRole front;
    QPalette::ColorRole back;
    double least;
};

// Text 4.5:1 on what it is drawn on; frames of fields, boxes and buttons (Dark), the marks
// drawn in the highlight (checked boxes, switches, selections) and the focus ring drawn in the
// window's text on an on switch's highlighted track 3:1.
const Pair kPairs[] = {
    {QPalette::WindowText, QPalette::Window, 4.5},
    {QPalette::WindowText, QPalette::Base, 4.5},
    {QPalette::Text, QPalette::Base, 4.5},
    {QPalette::Text, QPalette::AlternateBase, 4.5},
    {QPalette::Text, QPalette::Window, 4.5},
    {QPalette::ButtonText, QPalette::Button, 4.5},
    {QPalette::HighlightedText, QPalette::Highlight, 4.5},
    {QPalette::PlaceholderText, QPalette::Base, 4.5},
    {QPalette::Link, QPalette::Base, 4.5},
    {QPalette::Link, QPalette::Window, 4.5},
    {QPalette::LinkVisited, QPalette::Base, 4.5},
    {QPalette::ToolTipText, QPalette::ToolTipBase, 4.5},
    {QPalette::Dark, QPalette::Window, 3},
    {QPalette::Dark, QPalette::Base, 3},
    {QPalette::Dark, QPalette::Button, 3},
    {QPalette::Highlight, QPalette::Window, 3},
    {QPalette::Highlight, QPalette::Base, 3},
    {QPalette::WindowText, QPalette::Highlight, 3},
    {QPalette::Text, QPalette::Button, 3},
};

// No accent, the program's own; then desktop accents pale, dark, saturated and grey.
const std::optional<QColor> kAccents[] = {
    std::nullopt,
    QColor(0x35, 0x84, 0xe4),
    QColor(0xf6, 0xd3, 0x2d),
    QColor(0x1c, 0x2a, 0x55),
    QColor(0xe6, 0x61, 0x00),
    QColor(0x80, 0x80, 0x80),
    QColor(Qt::white),
    QColor(Qt::black),
};

TEST(AppearanceTest, EveryRolePairReadsInBothSchemesWhateverTheAccent) {
    for (const bool dark : {false, true}) {
        for (const std::optional<QColor>& accent : kAccents) {
            const QPalette palette = Appearance::palette(dark, accent);
            for (const Pair& pair : kPairs) {
                const double ratio = contrast(palette.color(QPalette::Active, pair.front),
                                              palette.color(QPalette::Active, pair.back));
                EXPECT_GE(ratio, pair.least) << (dark ? "dark" : "light") << " accent "
                                             << (accent ? accent->name().toStdString() : "none")
                                             << ": role " << pair.front << " on " << pair.back;
            }
        }
    }
}

TEST(AppearanceTest, TheSchemesAreDarkAndLightAndDisabledControlsFade) {
    for (const bool dark : {false, true}) {
        const QPalette palette = Appearance::palette(dark);
        EXPECT_EQ(luminance(palette.color(QPalette::Window)) < 0.2, dark);
        // The roles Fusion fills and shades controls with are the scheme's own, not derived
        // from a light default.
        for (const QPalette::ColorRole role :
             {QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Base,
              QPalette::AlternateBase}) {
            EXPECT_EQ(luminance(palette.color(role)) < 0.2, dark) << "role " << role;
        }
        for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText}) {
            const QColor back = palette.color(QPalette::Active, QPalette::Button);
            const double enabled = contrast(palette.color(QPalette::Active, role), back);
            const double disabled = contrast(palette.color(QPalette::Disabled, role), back);
            EXPECT_LT(disabled, enabled / 2) << (dark ? "dark" : "light") << " role " << role;
            EXPECT_GE(disabled, 1.8) << "still there to be read";
        }
        // A disabled control's mark on a toolbar or a page still reads as a mark.
        for (const QPalette::ColorRole back : {QPalette::Window, QPalette::Base}) {
            EXPECT_GE(contrast(palette.color(QPalette::Disabled, QPalette::WindowText),
                               palette.color(QPalette::Active, back)),
                      3.0)
                << (dark ? "dark" : "light") << " disabled text on role " << back;
        }
    }
}

TEST(AppearanceTest, TheHighlightKeepsTheDesktopsAccentHue) {
    const QColor accent(0xe6, 0x61, 0x00);
    for (const bool dark : {false, true}) {
        const QColor highlight = Appearance::palette(dark, accent).color(QPalette::Highlight);
        EXPECT_NEAR(highlight.hslHueF(), accent.hslHueF(), 0.01) << (dark ? "dark" : "light");
        EXPECT_EQ(Appearance::palette(dark, accent).color(QPalette::Accent), highlight);
    }
    // Already readable in both, the common blue is taken as it is.
    const QColor blue(0x35, 0x84, 0xe4);
    EXPECT_LT(std::abs(Appearance::palette(true, blue).color(QPalette::Highlight).lightnessF() -
                       blue.lightnessF()),
              0.1);
}

// What a desktop says, set by the test.
class FakeDesktopLook final : public DesktopLook {
public:
    DesktopLookState state;
    DesktopLookState read() override { return state; }
    void onChanged(std::function<void()> changed) override { changed_ = std::move(changed); }

private:
    std::function<void()> changed_;
};

TEST(AppearanceTest, TheSystemLookFollowsTheDesktopsSchemeAndAccent) {
    FakeDesktopLook desktop;
    Appearance::useDesktop(&desktop);
    desktop.state = {.dark = true, .accent = QColor(0xe6, 0x61, 0x00)};
    Appearance::apply(Appearance::Look::system);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window),
              Appearance::palette(true).color(QPalette::Window));
    EXPECT_NEAR(QGuiApplication::palette().color(QPalette::Highlight).hslHueF(),
                QColor(0xe6, 0x61, 0x00).hslHueF(), 0.01);
    // A look the user fixed wins over the desktop's scheme, not over its accent.
    Appearance::apply(Appearance::Look::light);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window),
              Appearance::palette(false).color(QPalette::Window));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Highlight),
              Appearance::palette(false, QColor(0xe6, 0x61, 0x00)).color(QPalette::Highlight));
    desktop.state = {.dark = false, .accent = std::nullopt};
    Appearance::apply(Appearance::Look::system);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window),
              Appearance::palette(false).color(QPalette::Window));
    Appearance::useDesktop(nullptr);
}

// The settings portal's appearance keys, as a desktop serves them.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 1;
    QColor accent = QColor::fromRgbF(0.2f, 0.4f, 0.8f);

    static QDBusVariant accentValue(double red, double green, double blue) {
        QDBusArgument argument;
        argument.beginStructure();
        argument << red << green << blue;
        argument.endStructure();
        return QDBusVariant(QVariant::fromValue(argument));
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        if (group != u"org.freedesktop.appearance") {
            return {};
        }
        if (key == u"color-scheme") {
            return QDBusVariant(scheme);
        }
        return accentValue(accent.redF(), accent.greenF(), accent.blueF());
    }
};

class DesktopLookOnABus : public test::OnPrivateSessionBus {
protected:
    void SetUp() override {
        OnPrivateSessionBus::SetUp();
        if (IsSkipped()) {
            return;
        }
        client = &connectToBus(QStringLiteral("look-client"));
        service = &connectToBus(QStringLiteral("look-portal"));
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                            &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void change(const QString& key, const QDBusVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << key << QVariant::fromValue(value);
        ASSERT_TRUE(service->send(signal));
    }

    QDBusConnection* client = nullptr;
    QDBusConnection* service = nullptr;
    FakeSettingsPortal portal;
};

TEST_F(DesktopLookOnABus, ReadsTheSchemeAndAccentAndFollowsTheirChanges) {
    PortalDesktopLook look(*client);
    int changes = 0;
    look.onChanged([&] { ++changes; });
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return look.read().accent.has_value(); }));
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return look.read().dark.has_value(); }));
    EXPECT_TRUE(*look.read().dark);
    EXPECT_EQ(look.read().accent->rgb(), portal.accent.rgb());
    EXPECT_EQ(changes, 2);

    change(QStringLiteral("color-scheme"), QDBusVariant(2u));
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return changes == 3; }));
    EXPECT_EQ(look.read().dark, false);
    // "No preference" and an accent out of range say nothing.
    change(QStringLiteral("color-scheme"), QDBusVariant(0u));
    change(QStringLiteral("accent-color"), FakeSettingsPortal::accentValue(-1, -1, -1));
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return changes == 5; }));
    EXPECT_EQ(look.read(), DesktopLookState{});
}

TEST_F(DesktopLookOnABus, WithoutAPortalNothingIsSaid) {
    ASSERT_TRUE(service->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")));
    PortalDesktopLook look(*client);
    int changes = 0;
    look.onChanged([&] { ++changes; });
    // The bus answers a connection's calls in order: once a later call has its error, so have
    // the look's.
    QDBusMessage probe = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("ReadOne"));
    probe << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    ASSERT_EQ(client->call(probe).type(), QDBusMessage::ErrorMessage);
    QCoreApplication::processEvents();
    EXPECT_EQ(look.read(), DesktopLookState{});
    EXPECT_EQ(changes, 0);
}

// The face a text's first glyph is drawn in with the application font, fallback included.
QString faceOf(const QString& text) {
    QTextLayout layout(text, QGuiApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
}

// Without a named family the fallback draws Chinese in the Japanese face, lays Chinese lines
// out on a Latin font, and draws English in whatever Latin font it finds first.
TEST(InterfaceFont, EachInterfaceLanguageDrawsItsScriptInItsOwnFace) {
    const QFont before = QGuiApplication::font();
    const struct {
        const char* lang;
        const char* face; // the face of an ideograph and of a Latin letter
    } cases[] = {
        {"zh", "Noto Sans CJK SC"}, {"zh-Hant", "Noto Sans CJK TC"}, {"zh-HK", "Noto Sans CJK HK"},
        {"ja", "Noto Sans CJK JP"}, {"ko", "Noto Sans CJK KR"},      {"en", "Noto Sans CJK SC"},
        {"de", "Noto Sans CJK SC"}, {"ru", "Noto Sans CJK SC"},
    };
    // The test's desktop names a generic family, as a desktop does whose own font the
    // program's fonts lack.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    ASSERT_FALSE(QFontDatabase::hasFamily(desktop.family())) << desktop.family().toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        Appearance::applyFont(QString::fromLatin1(c.lang));
        EXPECT_EQ(faceOf(QStringLiteral("会议")).toStdString(), c.face);
        EXPECT_EQ(faceOf(QStringLiteral("Meeting")).toStdString(), c.face);
        EXPECT_EQ(faceOf(QStringLiteral("Встреча")).toStdString(), c.face);
        EXPECT_EQ(QGuiApplication::font().pointSizeF(), desktop.pointSizeF());
    }
    QGuiApplication::setFont(before);
}

// A desktop family that is installed comes first for the languages written in Latin letters
// and after the CJK face for the others.
TEST(InterfaceFont, TheDesktopsOwnFamilyLeadsWhereItsScriptIsTheLanguages) {
    EXPECT_EQ(InterfaceFont::families(QStringLiteral("en"), QStringLiteral("DejaVu Sans")),
              (QStringList{"DejaVu Sans", "Noto Sans CJK SC"}));
    EXPECT_EQ(InterfaceFont::families(QStringLiteral("zh-Hant"), QStringLiteral("DejaVu Sans")),
              (QStringList{"Noto Sans CJK TC", "DejaVu Sans"}));
}

} // namespace
} // namespace corvela

#include "AppearanceTest.moc"
