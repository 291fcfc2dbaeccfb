/*
 * Copies text to the clipboard and shows that for a moment. The flag copied_ drives both label and
 * icon, and setCopied() signals only real changes.
 */
#include "reader/screens/CopyAction.h"

#include "languages/L10n.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace corvela {

CopyAction::CopyAction(QObject* parent) : QObject(parent) {
    // The label depends on the title, the language and the copied state, so it is announced for
    // both signals.
    connect(this, &CopyAction::textsChanged, this, &CopyAction::labelChanged);
    connect(this, &CopyAction::copiedChanged, this, &CopyAction::labelChanged);
}

void CopyAction::setTitle(const QString& title) {
    if (title_ != title) {
        title_ = title;
        emit textsChanged();
    }
}

void CopyAction::setUiLang(const QString& lang) {
    if (uiLang_ != lang) {
        uiLang_ = lang;
        emit textsChanged();
    }
}

QString CopyAction::label() const {
    return copied_ ? L10n::text(QStringLiteral("已复制 / Copied")) : help();
}

QString CopyAction::help() const {
    return L10n::text(title_);
}

QString CopyAction::iconName() const {
    return copied_ ? QStringLiteral("checkmark") : QStringLiteral("copy");
}

void CopyAction::copy(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    setCopied(true);
    // Copies at 0 and 1000 ms leave two timers: the first clears the mark at 1500, the second
    // finds nothing to change at 2500. Destroying this object drops its timers.
    QTimer::singleShot(kCopiedMs, this, [this] { setCopied(false); });
}

void CopyAction::setCopied(bool copied) {
    if (copied_ != copied) {
        copied_ = copied;
        emit copiedChanged();
    }
}

} // namespace corvela
