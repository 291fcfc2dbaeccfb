#pragma once

#include "settings/screens/ChoiceRows.h"
#include "settings/screens/SettingsSection.h"

namespace corvela {

// The settings window's "外观 / Appearance" section: the theme, following the desktop, light
// or dark. The program's shell applies a new theme as soon as it is stored. A stored value
// other than the three follows the desktop and selects no option. Main thread only.
class AppearanceSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::ChoiceRows* themes READ themes CONSTANT)
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY appearanceChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY textsChanged)

public:
    explicit AppearanceSection(QObject* parent = nullptr);
    ~AppearanceSection() override;

    ChoiceRows* themes() { return &themes_; }
    QString appearance() const { return appearance_; }
    // "system", "light" or "dark"; any other does nothing.
    void setAppearance(const QString& appearance);
    int themeIndex() const { return themes_.indexOf(appearance_); }

    QString title() const;
    QString themeLabel() const;

signals:
    void appearanceChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override;

private:
    ChoiceRows themes_;
    QString appearance_;
};

} // namespace corvela
