#pragma once

#include "settings/screens/SettingsSection.h"

#include <QUrl>

namespace corvela {

// The settings window's "关于 / About" section: the product's name and version, the links to
// the maker's privacy policy and support pages, the diagnostics package (which the program
// builds and this section saves where the user chooses), and the licences sheet with the
// licences of the outside software the program ships with, read anew from the document beside
// the program each time the sheet opens. Main thread only.
class AboutSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showLicenses READ showLicenses NOTIFY showLicensesChanged)
    Q_PROPERTY(QString licensesText READ licensesText NOTIFY showLicensesChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString licensesTitle READ licensesTitle NOTIFY textsChanged)
    Q_PROPERTY(QString doneTitle READ doneTitle NOTIFY textsChanged)
    Q_PROPERTY(QString productName READ productName NOTIFY textsChanged)
    // "2.1 (57)"; "?" for a part the program does not know.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString privacyTitle READ privacyTitle NOTIFY textsChanged)
    Q_PROPERTY(QString supportTitle READ supportTitle NOTIFY textsChanged)
    Q_PROPERTY(QString exportTitle READ exportTitle NOTIFY textsChanged)
    Q_PROPERTY(QString exportNote READ exportNote NOTIFY textsChanged)
    // The diagnostics archive waiting for the place to save it; empty while none waits.
    Q_PROPERTY(QString archive READ archive NOTIFY archiveChanged)
    // What the save panel proposes: the archive's name in the documents folder.
    Q_PROPERTY(QUrl proposedFile READ proposedFile NOTIFY archiveChanged)

public:
    // The maker's pages.
    static const QUrl kPrivacyPolicy;
    static const QUrl kSupport;
    // The application property that holds the build number; the program sets it at start,
    // beside the application's version.
    static constexpr const char* kBuildProperty = "pelnorBuild";

    explicit AboutSection(QObject* parent = nullptr);
    ~AboutSection() override;

    bool showLicenses() const { return showLicenses_; }
    QString licensesText() const { return licensesText_; }
    QString title() const;
    QString licensesTitle() const;
    QString doneTitle() const;
    QString productName() const;
    QString versionText() const;
    QString privacyTitle() const;
    QString supportTitle() const;
    QString exportTitle() const;
    QString exportNote() const;
    QString archive() const { return archive_; }
    QUrl proposedFile() const;

    // The product's name in the interface language `lang`: its Chinese name in Simplified or
    // Traditional characters for Chinese, "Corvela" otherwise.
    [[nodiscard]] static QString productName(const QString& lang);
    // "<version> (<build>)", "?" standing for an empty part.
    [[nodiscard]] static QString versionText(const QString& version, const QString& build);

    // The folder of the program whose licences document is read; the running program's
    // folder unless set.
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }

    // The licences button: reads the document and shows the sheet.
    Q_INVOKABLE void openLicenses();
    // The sheet was closed (Done, Escape, the window's close): the button opens it again.
    Q_INVOKABLE void closeLicenses();
    // The links, in the browser.
    Q_INVOKABLE void openPrivacy();
    Q_INVOKABLE void openSupport();
    // The archive the program exported, to be saved where the user chooses; empty when the
    // export failed (the program logged why) and nothing is offered.
    Q_INVOKABLE void offerArchive(const QString& path);
    // The save panel's choice: a copy of the archive replaces what is at `target`. A copy that
    // fails is logged ("[diag] export failed: …").
    Q_INVOKABLE void saveArchive(const QUrl& target);
    // The save panel was cancelled: nothing is saved.
    Q_INVOKABLE void archiveDismissed();

signals:
    void showLicensesChanged();
    void archiveChanged();

private:
    bool showLicenses_ = false;
    QString licensesText_;
    QString programFolder_;
    QString archive_;
};

} // namespace corvela
