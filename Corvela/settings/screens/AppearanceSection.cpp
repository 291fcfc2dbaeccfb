/*
 * Offers three themes and stores the one picked. The setter writes only to the settings;
 * appearance_ is changed in settingChanged alone, which reads the stored value back, so the shown
 * theme follows the store.
 */
#include "settings/screens/AppearanceSection.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "settings/Settings.h"

namespace corvela {

namespace {
const QString kKey = QStringLiteral("appearance");
} // namespace

AppearanceSection::AppearanceSection(QObject* parent) : SettingsSection(parent) {}

AppearanceSection::~AppearanceSection() = default;

QString AppearanceSection::title() const {
    return L10n::text(QStringLiteral("外观 / Appearance"));
}

QString AppearanceSection::themeLabel() const {
    return L10n::text(QStringLiteral("主题 / Theme"));
}

void AppearanceSection::setAppearance(const QString& appearance) {
    // Before the section is attached there are no settings and the call does nothing.
    if (settings() && appearance != appearance_ && themes_.indexOf(appearance) >= 0) {
        settings()->setValue(kKey, appearance);
    }
}

void AppearanceSection::attached() {
    themes_.setChoices({{QStringLiteral("system"), QStringLiteral("跟随系统 / System")},
                        {QStringLiteral("light"), QStringLiteral("浅色 / Light")},
                        {QStringLiteral("dark"), QStringLiteral("深色 / Dark")}});
    // The choices must be filled first, because themeIndex looks the loaded value up among them.
    settingChanged(kKey);
}

void AppearanceSection::settingChanged(const QString& key) {
    if (key == kKey) {
        // With nothing stored the theme is "system".
        assign(this, appearance_, settings()->string(kKey, QStringLiteral("system")),
               &AppearanceSection::appearanceChanged);
    }
}

void AppearanceSection::retranslate() {
    themes_.retranslate();
}

} // namespace corvela
