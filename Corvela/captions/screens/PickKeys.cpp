/*
 * Turns key presses in the item's window into the signals selectAll, copy and cancel. The item
 * filters the window's events, so it needs no keyboard focus; watch() moves the filter whenever
 * the scene changes, and eventFilter() lets actionFor() decide what a key does.
 */
#include "captions/screens/PickKeys.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace corvela {

PickKeys::PickKeys(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    // A scene change in the base constructor does not reach itemChange() here.
    watch(window());
}

PickKeys::~PickKeys() {
    // Takes the filter off a window that outlives the item.
    watch(nullptr);
}

void PickKeys::setActive(bool active) {
    if (active_ != active) {
        active_ = active;
        emit activeChanged();
    }
}

PickKeys::Action PickKeys::actionFor(int key, Qt::KeyboardModifiers modifiers, bool active) {
    // Other modifier bits, such as the keypad's, are dropped so that they cannot spoil the
    // comparison with Ctrl alone.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrlOnly = held == Qt::ControlModifier;
    if (ctrlOnly && key == Qt::Key_A) {
        return Action::selectAll;
    }
    // Escape is matched whatever modifiers are held; while picking is off it passes on.
    if (key == Qt::Key_Escape) {
        return active ? Action::cancel : Action::none;
    }
    if (active && ctrlOnly && key == Qt::Key_C) {
        return Action::copy;
    }
    return Action::none;
}

void PickKeys::itemChange(ItemChange change, const ItemChangeData& value) {
    // On leaving a scene value.window is null, which makes watch() just remove the old filter.
    if (change == ItemSceneChange) {
        watch(value.window);
    }
    QQuickItem::itemChange(change, value);
}

void PickKeys::watch(QQuickWindow* window) {
    if (watched_ == window) {
        return;
    }
    if (watched_) {
        watched_->removeEventFilter(this);
    }
    watched_ = window;
    if (watched_) {
        watched_->installEventFilter(this);
    }
}

bool PickKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_ || event->type() != QEvent::KeyPress) {
        return QQuickItem::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (actionFor(key->key(), key->modifiers(), active_)) {
    case Action::none:
        // False lets the window handle the key; true in the other cases stops it here.
        return false;
    case Action::selectAll:
        emit selectAll();
        return true;
    case Action::copy:
        emit copy();
        return true;
    case Action::cancel:
        emit cancel();
        return true;
    }
    return false;
}

} // namespace corvela
