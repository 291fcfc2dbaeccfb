#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// The copy button's state: its title, and "Copied" with a check mark for 1.5 s after each
// copy. Every copy clears the clipboard and puts the text on it as plain text; a second copy
// within the 1.5 s copies again, and the first wait to end clears "Copied". Main thread only.
class CopyAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A bilingual literal ("中文 / English"), shown in the interface language.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY textsChanged)
    // The interface language's code: a change reads the texts again.
    Q_PROPERTY(QString uiLang READ uiLang WRITE setUiLang NOTIFY textsChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    // The title, or "Copied" while copied.
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    // The tooltip: always the title.
    Q_PROPERTY(QString help READ help NOTIFY textsChanged)
    // The icon's file name in the module's icons: "copy", or "checkmark" while copied.
    Q_PROPERTY(QString iconName READ iconName NOTIFY copiedChanged)

public:
    static constexpr int kCopiedMs = 1500;

    explicit CopyAction(QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString uiLang() const { return uiLang_; }
    void setUiLang(const QString& lang);
    bool copied() const { return copied_; }
    QString label() const;
    QString help() const;
    QString iconName() const;

    Q_INVOKABLE void copy(const QString& text);

signals:
    void textsChanged();
    void copiedChanged();
    void labelChanged();

private:
    void setCopied(bool copied);

    QString title_;
    QString uiLang_;
    bool copied_ = false;
};

} // namespace corvela
