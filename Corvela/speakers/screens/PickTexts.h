#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// The texts of picking lines to copy (speakers/qml/LinePickBar.qml and PickMark.qml) in the
// interface language. The views pass the interface language they show, only so that their
// texts are asked for again when it changes. Stateless; main thread.
class PickTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The pick bar's label for `count` picked lines: the tap hint while none is picked.
    [[nodiscard]] static QString barLabelFor(int count);
    // What a pick mark says to assistive technology.
    [[nodiscard]] static QString markLabelFor(bool on);

    Q_INVOKABLE QString barLabel(int count, const QString& uiLang) const;
    Q_INVOKABLE QString markLabel(bool on, const QString& uiLang) const;
    Q_INVOKABLE QString cancel(const QString& uiLang) const;
    Q_INVOKABLE QString copy(const QString& uiLang) const;
};

} // namespace corvela
