#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace corvela {

// The keys of the overlay's line picking, watched in the window the item lies in (an event
// filter on that window, moved with the item): Ctrl+A picks every line, Ctrl+C copies and
// Escape cancels while picking is on. A key it acts on goes no further; every other key, and
// every key of another window, passes. The item itself is invisible and takes no mouse
// events. Main thread only.
class PickKeys : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    enum class Action { none, selectAll, copy, cancel };

    explicit PickKeys(QQuickItem* parent = nullptr);
    ~PickKeys() override;

    bool active() const { return active_; }
    void setActive(bool active);

    // What the key `key` with `modifiers` does while picking is `active` or not. Ctrl+A and
    // Ctrl+C need Ctrl alone (Shift, Alt or Meta with it pass).
    [[nodiscard]] static Action actionFor(int key, Qt::KeyboardModifiers modifiers, bool active);

signals:
    void activeChanged();
    void copy();
    void cancel();
    void selectAll();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);

    bool active_ = false;
    QPointer<QQuickWindow> watched_;
};

} // namespace corvela
