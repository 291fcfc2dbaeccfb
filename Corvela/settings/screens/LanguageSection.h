#pragma once

#include "settings/screens/ChoiceRows.h"
#include "settings/screens/SettingsSection.h"

namespace corvela {

// The settings window's "语言 / Language" section: the default language, which is also the
// interface's, and whether notes, answers and meeting titles are written in it. Each change
// is stored and applied to the controller at once, so the interface switches live. Main
// thread only.
class LanguageSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString defaultLanguage READ defaultLanguage WRITE setDefaultLanguage NOTIFY
                   defaultLanguageChanged)
    // The chosen language's own name, shown on the picker.
    Q_PROPERTY(QString defaultLanguageName READ defaultLanguageName NOTIFY defaultLanguageChanged)
    // The ten default languages in their order: code, own name and flag code.
    Q_PROPERTY(corvela::ChoiceRows* languages READ languages CONSTANT)
    Q_PROPERTY(bool notesInDefaultLanguage READ notesInDefaultLanguage WRITE
                   setNotesInDefaultLanguage NOTIFY notesInDefaultLanguageChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString pickerLabel READ pickerLabel NOTIFY textsChanged)
    Q_PROPERTY(QString notesLabel READ notesLabel NOTIFY textsChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY textsChanged)

public:
    explicit LanguageSection(QObject* parent = nullptr);
    ~LanguageSection() override;

    QString defaultLanguage() const { return defaultLanguage_; }
    // A code of the ten; any other does nothing.
    void setDefaultLanguage(const QString& code);
    QString defaultLanguageName() const;
    ChoiceRows* languages() { return &languages_; }
    bool notesInDefaultLanguage() const { return notesInDefaultLanguage_; }
    void setNotesInDefaultLanguage(bool on);

    QString title() const;
    QString pickerLabel() const;
    QString notesLabel() const;
    QString explanation() const;

signals:
    void defaultLanguageChanged();
    void notesInDefaultLanguageChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;

private:
    QString defaultLanguage_;
    bool notesInDefaultLanguage_ = true;
    ChoiceRows languages_;
};

} // namespace corvela
