#include "settings/screens/AboutSection.h"

#include "languages/L10n.h"
#include "settings/LicensesDocument.h"

namespace corvela {

AboutSection::AboutSection(QObject* parent) : SettingsSection(parent) {}

AboutSection::~AboutSection() = default;

QString AboutSection::title() const {
    return L10n::text(QStringLiteral("关于 / About"));
}

QString AboutSection::licensesTitle() const {
    return L10n::text(QStringLiteral("第三方软件许可 / Third-party licenses"));
}

QString AboutSection::doneTitle() const {
    return L10n::text(QStringLiteral("完成 / Done"));
}

void AboutSection::openLicenses() {
    licensesText_ = LicensesDocument::licensesText(programFolder_);
    showLicenses_ = true;
    emit showLicensesChanged();
}

void AboutSection::closeLicenses() {
    if (showLicenses_) {
        showLicenses_ = false;
        emit showLicensesChanged();
    }
}

} // namespace corvela
