#include "shell/Appearance.h"

#include "languages/InterfaceFont.h"
#include "platform/desktop/DesktopLook.h"
#include "settings/Settings.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvela::Appearance {

Look fromSetting(const Settings& settings) {
    const QString value = settings.string(QStringLiteral("appearance"), QStringLiteral("system"));
    if (value == u"dark") {
        return Look::dark;
    }
    if (value == u"light") {
        return Look::light;
    }
    return Look::system;
}

namespace {

DesktopLook*& desktopLook() {
    static DesktopLook* desktop = nullptr;
    return desktop;
}

// The relative luminance and contrast ratio by which text and marks are judged readable.
double luminance(const QColor& color) {
    const auto linear = [](float part) {
        return part <= 0.03928f ? part / 12.92 : std::pow((part + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double contrast(const QColor& one, const QColor& other) {
    const double first = luminance(one);
    const double second = luminance(other);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The desktop's accent as the highlight: of the same hue, the lightness nearest its own at
// which white or black text on it reads (4.5:1), it stands out as a mark (3:1) against the
// window and the fields, and the focus ring drawn on it in the window's text colour stands
// out of it (3:1).
std::pair<QColor, QColor> highlightFor(const QColor& accent, const QPalette& scheme) {
    const QColor window = scheme.color(QPalette::Window);
    const QColor base = scheme.color(QPalette::Base);
    const QColor ring = scheme.color(QPalette::WindowText);
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    accent.getHslF(&hue, &saturation, &lightness);
    std::optional<std::pair<QColor, QColor>> best;
    float bestDistance = 2;
    for (int step = 0; step <= 100; ++step) {
        const QColor candidate = QColor::fromHslF(hue, saturation, float(step) / 100);
        if (contrast(candidate, window) < 3 || contrast(candidate, base) < 3 ||
            contrast(candidate, ring) < 3) {
            continue;
        }
        for (const QColor text : {QColor(Qt::white), QColor(Qt::black)}) {
            const float distance = std::abs(float(step) / 100 - lightness);
            if (contrast(text, candidate) >= 4.5 && distance < bestDistance) {
                best = std::pair{candidate, text};
                bestDistance = distance;
            }
        }
    }
    return best.value_or(
        std::pair{scheme.color(QPalette::Highlight), scheme.color(QPalette::HighlightedText)});
}

struct Roles {
    QRgb window, windowText, base, alternateBase, text, button, buttonText, light, midlight, mid,
        dark, shadow, highlight, highlightedText, placeholder, link, linkVisited, toolTipBase,
        toolTipText;
    // The disabled group: text, fields and buttons that read as out of reach, their text and
    // marks still 3:1 on the window and the fields.
    QRgb disabledText, disabledButton, disabledBase, disabledHighlight;
};

// Frames and marks (Dark, Highlight) reach 3:1 against the window, fields and buttons, and the
// window's text, a focus ring's colour, 3:1 against the highlight; text roles reach 4.5:1
// against the backgrounds they are drawn on.
const Roles kLight{.window = 0xefefef,
                   .windowText = 0x1e1e1e,
                   .base = 0xffffff,
                   .alternateBase = 0xf5f5f5,
                   .text = 0x1e1e1e,
                   .button = 0xf7f7f7,
                   .buttonText = 0x1e1e1e,
                   .light = 0xffffff,
                   .midlight = 0xe3e3e3,
                   .mid = 0xb4b4b4,
                   .dark = 0x7a7a7a,
                   .shadow = 0x474747,
                   .highlight = 0x2f6fcf,
                   .highlightedText = 0xffffff,
                   .placeholder = 0x6b6b6b,
                   .link = 0x1f5fbf,
                   .linkVisited = 0x6a3fb0,
                   .toolTipBase = 0xffffff,
                   .toolTipText = 0x1e1e1e,
                   .disabledText = 0x808080,
                   .disabledButton = 0xebebeb,
                   .disabledBase = 0xf5f5f5,
                   .disabledHighlight = 0xa8a8a8};
const Roles kDark{.window = 0x2b2b2e,
                  .windowText = 0xe8e8ea,
                  .base = 0x1f1f22,
                  .alternateBase = 0x28282b,
                  .text = 0xe8e8ea,
                  .button = 0x3a3a3e,
                  .buttonText = 0xe8e8ea,
                  .light = 0x55555a,
                  .midlight = 0x46464a,
                  .mid = 0x5a5a5e,
                  .dark = 0x8a8a90,
                  .shadow = 0x000000,
                  .highlight = 0x2272e4,
                  .highlightedText = 0xffffff,
                  .placeholder = 0x9a9aa0,
                  .link = 0x6cb0ff,
                  .linkVisited = 0xb89cff,
                  .toolTipBase = 0x3a3a3e,
                  .toolTipText = 0xe8e8ea,
                  .disabledText = 0x7a7a80,
                  .disabledButton = 0x333336,
                  .disabledBase = 0x252528,
                  .disabledHighlight = 0x4a4a50};

// Gives `object` and everything below it that is drawn in the `before` families the `after`
// ones, keeping each font's size and weight; a family an item names itself (monospace) stays.
// Top down, so that controls below a changed one follow it as they inherit its font, and
// through the visual children too, which hold the delegates of views, and the QObject
// children, which hold popups that are closed.
void refamily(QObject* object, const QStringList& before, const QStringList& after,
              QSet<QObject*>& seen) {
    if (seen.contains(object)) {
        return;
    }
    seen.insert(object);
    if (const QVariant value = object->property("font");
        value.metaType().id() == QMetaType::QFont) {
        QFont font = value.value<QFont>();
        if (font.families() == before) {
            font.setFamilies(after);
            object->setProperty("font", font);
        }
    }
    if (const auto* window = qobject_cast<QQuickWindow*>(object)) {
        refamily(window->contentItem(), before, after, seen);
    }
    if (const auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            refamily(child, before, after, seen);
        }
    }
    for (QObject* child : object->children()) {
        refamily(child, before, after, seen);
    }
}

} // namespace

QPalette palette(bool dark, std::optional<QColor> accent) {
    const Roles& roles = dark ? kDark : kLight;
    QPalette palette;
    const std::pair<QPalette::ColorRole, QRgb> all[] = {
        {QPalette::Window, roles.window},
        {QPalette::WindowText, roles.windowText},
        {QPalette::Base, roles.base},
        {QPalette::AlternateBase, roles.alternateBase},
        {QPalette::Text, roles.text},
        {QPalette::Button, roles.button},
        {QPalette::ButtonText, roles.buttonText},
        {QPalette::BrightText, 0xffffff},
        {QPalette::Light, roles.light},
        {QPalette::Midlight, roles.midlight},
        {QPalette::Mid, roles.mid},
        {QPalette::Dark, roles.dark},
        {QPalette::Shadow, roles.shadow},
        {QPalette::Highlight, roles.highlight},
        {QPalette::HighlightedText, roles.highlightedText},
        {QPalette::PlaceholderText, roles.placeholder},
        {QPalette::Link, roles.link},
        {QPalette::LinkVisited, roles.linkVisited},
        {QPalette::ToolTipBase, roles.toolTipBase},
        {QPalette::ToolTipText, roles.toolTipText},
        {QPalette::Accent, roles.highlight},
    };
    for (const auto& [role, color] : all) {
        palette.setColor(QPalette::All, role, QColor(color));
    }
    if (accent && accent->isValid()) {
        const auto [highlight, text] = highlightFor(*accent, palette);
        palette.setColor(QPalette::All, QPalette::Highlight, highlight);
        palette.setColor(QPalette::All, QPalette::Accent, highlight);
        palette.setColor(QPalette::All, QPalette::HighlightedText, text);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        palette.setColor(QPalette::Disabled, role, QColor(roles.disabledText));
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(roles.disabledButton));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(roles.disabledBase));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(roles.disabledHighlight));
    palette.setColor(QPalette::Disabled, QPalette::Accent, QColor(roles.disabledHighlight));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(roles.disabledText));
    return palette;
}

void useDesktop(DesktopLook* desktop) {
    desktopLook() = desktop;
}

void apply(Look look) {
    const DesktopLookState desktop = desktopLook() ? desktopLook()->read() : DesktopLookState{};
    bool dark = look == Look::dark;
    if (look == Look::system) {
        dark = desktop.dark.value_or(QGuiApplication::styleHints()->colorScheme() ==
                                     Qt::ColorScheme::Dark);
    }
    QGuiApplication::setPalette(palette(dark, desktop.accent));
    // Open windows keep the palette they were given until they are given the new one.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        applyTo(window);
    }
}

void applyFont(const QString& language) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The desktop's family only where the program's fonts hold it: a generic name ("Sans
    // Serif") or a family missing here would draw in whatever font the fallback finds first.
    const QString desktop = QFontDatabase::hasFamily(font.family()) ? font.family() : QString();
    font.setFamilies(InterfaceFont::families(language, desktop));
    const QStringList before = QGuiApplication::font().families();
    QGuiApplication::setFont(font);
    if (before == font.families()) {
        return;
    }
    // Items copy the application font when they are made and do not follow it later.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        QSet<QObject*> seen;
        refamily(window, before, font.families(), seen);
    }
}

namespace {

// The application palette's roles of every group written into a window's palette object.
void setRoles(QObject& target) {
    const QPalette source = QGuiApplication::palette();
    const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
        {"placeholderText", QPalette::PlaceholderText},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"link", QPalette::Link},
        {"linkVisited", QPalette::LinkVisited},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
        {"accent", QPalette::Accent},
    };
    for (const auto& [name, role] : roles) {
        target.setProperty(name, source.color(QPalette::Active, role));
    }
    // Set after the roles of every group, which the lines above set.
    if (auto* disabled = target.property("disabled").value<QObject*>()) {
        for (const auto& [name, role] : roles) {
            disabled->setProperty(name, source.color(QPalette::Disabled, role));
        }
    }
}

QObject* paletteOf(QObject* window) {
    return window->property("palette").value<QObject*>();
}

} // namespace

void applyTo(QObject* window) {
    if (QObject* target = paletteOf(window)) {
        setRoles(*target);
    }
}

void applyToBegun(QObject* window) {
    QObject* target = paletteOf(window);
    if (!target) {
        return;
    }
    {
        // Each role's change would hand the palette down every item made so far; nothing
        // reads the roles yet, so they change quietly and the palette goes down once.
        const QSignalBlocker quiet(target);
        QObject* disabled = target->property("disabled").value<QObject*>();
        const QSignalBlocker quietDisabled(disabled);
        setRoles(*target);
    }
    QMetaObject::invokeMethod(target, "changed");
}

void applyAppearance(const Settings& settings) {
    apply(fromSetting(settings));
}

} // namespace corvela::Appearance
