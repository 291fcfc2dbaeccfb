#pragma once

#include "settings/screens/SettingsSection.h"

namespace corvela {

// The settings window's "关于 / About" section and the licences sheet it opens: the licences
// of the outside software the program ships with, read anew from the document beside the
// program each time the sheet opens. Main thread only.
class AboutSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showLicenses READ showLicenses NOTIFY showLicensesChanged)
    Q_PROPERTY(QString licensesText READ licensesText NOTIFY showLicensesChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString licensesTitle READ licensesTitle NOTIFY textsChanged)
    Q_PROPERTY(QString doneTitle READ doneTitle NOTIFY textsChanged)

public:
    explicit AboutSection(QObject* parent = nullptr);
    ~AboutSection() override;

    bool showLicenses() const { return showLicenses_; }
    QString licensesText() const { return licensesText_; }
    QString title() const;
    QString licensesTitle() const;
    QString doneTitle() const;

    // The folder of the program whose licences document is read; the running program's
    // folder unless set.
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }

    // The licences button: reads the document and shows the sheet.
    Q_INVOKABLE void openLicenses();
    // The sheet was closed (Done, Escape, the window's close): the button opens it again.
    Q_INVOKABLE void closeLicenses();

signals:
    void showLicensesChanged();

private:
    bool showLicenses_ = false;
    QString licensesText_;
    QString programFolder_;
};

} // namespace corvela
