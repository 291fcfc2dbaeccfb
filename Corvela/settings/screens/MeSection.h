#pragma once

#include "settings/screens/SettingsSection.h"

namespace corvela {

// The settings window's "我 / Me" section: the user's own name, who "I" is in a question and
// the first name offered when a speaker is named. Every edit is stored at once and tells the
// questions engine its background text again, for the project questions go to now. Main
// thread only.
class MeSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString nameLabel READ nameLabel NOTIFY textsChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY textsChanged)

public:
    explicit MeSection(QObject* parent = nullptr);
    ~MeSection() override;

    QString userName() const { return userName_; }
    // The field's text as typed (not trimmed: the field shows what the user types).
    void setUserName(const QString& name);

    QString title() const;
    QString nameLabel() const;
    QString footer() const;

signals:
    void userNameChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;

private:
    QString userName_;
};

} // namespace corvela
