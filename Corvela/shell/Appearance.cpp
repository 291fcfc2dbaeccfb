#include "shell/Appearance.h"

#include "settings/Settings.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QVariant>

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

QPalette palette(bool dark) {
    if (!dark) {
        QPalette light(QColor(0xef, 0xef, 0xef));
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::Text, QColor(0x1e, 0x1e, 0x1e));
        light.setColor(QPalette::WindowText, QColor(0x1e, 0x1e, 0x1e));
        return light;
    }
    QPalette palette(QColor(0x35, 0x35, 0x38));
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    palette.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Links and rules (dividers, table borders) the dark base would swallow at their
    // defaults, derived for a light palette.
    palette.setColor(QPalette::Link, QColor(0x4d, 0xa3, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    palette.setColor(QPalette::Mid, QColor(0x5a, 0x5a, 0x5e));
    return palette;
}

void apply(Look look) {
    bool dark = look == Look::dark;
    if (look == Look::system) {
        dark = QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
    }
    QGuiApplication::setPalette(palette(dark));
}

void applyTo(QObject* window) {
    auto* target = window->property("palette").value<QObject*>();
    if (!target) {
        return;
    }
    const QPalette source = QGuiApplication::palette();
    const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"placeholderText", QPalette::PlaceholderText},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
    };
    for (const auto& [name, role] : roles) {
        target->setProperty(name, source.color(role));
    }
}

void applyAppearance(const Settings& settings) {
    apply(fromSetting(settings));
}

} // namespace corvela::Appearance
