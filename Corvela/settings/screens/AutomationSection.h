#pragma once

#include "async/MainTask.h"
#include "settings/screens/ChoiceRows.h"
#include "settings/screens/SettingsSection.h"

#include <QUrl>

namespace corvela {

// The settings window's "自动化 / Automation" section: sessions named after the calendar
// event under way, from the calendar files and folders listed here, and the global hot keys.
// Turning calendar naming on reads the calendar at once; the program's shell follows the hot
// keys' setting, grabbing or releasing them. Main thread only.
class AutomationSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool calendarNaming READ calendarNaming WRITE setCalendarNaming NOTIFY
                   calendarNamingChanged)
    // The calendar files and folders read, by path (value and title).
    Q_PROPERTY(corvela::ChoiceRows* calendarFiles READ calendarFiles CONSTANT)
    Q_PROPERTY(bool hotkeysEnabled READ hotkeysEnabled WRITE setHotkeysEnabled NOTIFY
                   hotkeysEnabledChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString calendarLabel READ calendarLabel NOTIFY textsChanged)
    Q_PROPERTY(QString calendarExplanation READ calendarExplanation NOTIFY textsChanged)
    Q_PROPERTY(QString calendarFilesLabel READ calendarFilesLabel NOTIFY textsChanged)
    Q_PROPERTY(QString addFileTitle READ addFileTitle NOTIFY textsChanged)
    Q_PROPERTY(QString addFolderTitle READ addFolderTitle NOTIFY textsChanged)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY textsChanged)
    Q_PROPERTY(QString hotkeysLabel READ hotkeysLabel NOTIFY textsChanged)
    Q_PROPERTY(QString hotkeysLegend READ hotkeysLegend NOTIFY textsChanged)
    Q_PROPERTY(QString commandLine READ commandLine NOTIFY textsChanged)

public:
    explicit AutomationSection(QObject* parent = nullptr);
    ~AutomationSection() override;

    bool calendarNaming() const { return calendarNaming_; }
    void setCalendarNaming(bool on);
    ChoiceRows* calendarFiles() { return &calendarFiles_; }
    bool hotkeysEnabled() const { return hotkeysEnabled_; }
    void setHotkeysEnabled(bool on);

    // A calendar file or folder chosen by the user; one already listed, or not a local
    // file, is not added again.
    Q_INVOKABLE void addCalendarFile(const QUrl& file);
    Q_INVOKABLE void removeCalendarFile(const QString& path);

    // The calendar being read (after naming was turned on); for a test to wait on.
    const MainTask& calendarRefresh() const { return refresh_; }

    QString title() const;
    QString calendarLabel() const;
    QString calendarExplanation() const;
    QString calendarFilesLabel() const;
    QString addFileTitle() const;
    QString addFolderTitle() const;
    QString removeTitle() const;
    QString hotkeysLabel() const;
    QString hotkeysLegend() const;
    QString commandLine() const;

signals:
    void calendarNamingChanged();
    void hotkeysEnabledChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;

private:
    void showFiles();

    bool calendarNaming_ = false;
    bool hotkeysEnabled_ = true;
    ChoiceRows calendarFiles_;
    MainTask refresh_;
};

} // namespace corvela
