#include "ProposedName.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QWindow>

namespace corvela {
namespace {

// Where a dialog keeps the name field of its Qt dialog once found.
constexpr const char* kField = "pelnorNameField";

// The window a dialog opens over: the one it was given, else its nearest item's or window's
// above it, as Qt finds it.
QWindow* windowOf(const QObject* dialog) {
    if (auto* given = dialog->property("parentWindow").value<QWindow*>()) {
        return given;
    }
    for (QObject* above = dialog->parent(); above; above = above->parent()) {
        if (auto* item = qobject_cast<QQuickItem*>(above)) {
            return item->window();
        }
        if (auto* window = qobject_cast<QWindow*>(above)) {
            return window;
        }
    }
    return nullptr;
}

// Qt's own dialog is made as the FileDialog first opens, as a child of the window it opens
// over; the one open on the dialog's file is the dialog's.
QQuickItem* openNameField(const QObject* dialog, const QUrl& file) {
    QWindow* window = windowOf(dialog);
    if (!window) {
        return nullptr;
    }
    for (QObject* child : window->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
        if (child->inherits("QQuickFileDialogImpl") && child->property("visible").toBool() &&
            child->property("selectedFile").toUrl() == file) {
            return child->findChild<QQuickItem*>(QStringLiteral("fileNameTextField"));
        }
    }
    return nullptr;
}

} // namespace

void ProposedName::open(QObject* dialog) {
    if (!dialog) {
        return;
    }
    const QUrl file = dialog->property("selectedFile").toUrl();
    const QString name = file.fileName();
    // A field found at an earlier opening gets the name before the dialog opens again: the dialog
    // reads a focused field back into its file as it opens, which would bring the old name back.
    const auto known = dialog->property(kField).value<QPointer<QQuickItem>>();
    if (known && !name.isEmpty()) {
        known->setProperty("text", name);
    }
    QMetaObject::invokeMethod(dialog, "open");
    if (name.isEmpty()) {
        return;
    }
    QQuickItem* field = known ? known.data() : openNameField(dialog, file);
    if (!field || !field->isVisible()) {
        return;
    }
    dialog->setProperty(kField, QVariant::fromValue(QPointer<QQuickItem>(field)));
    field->setProperty("text", name);
    field->forceActiveFocus();
    const qsizetype dot = name.lastIndexOf(u'.');
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 0),
                              Q_ARG(int, static_cast<int>(dot > 0 ? dot : name.size())));
}

} // namespace corvela
