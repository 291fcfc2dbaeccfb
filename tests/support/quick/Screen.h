#pragma once

#include <QAccessible>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace corvela::test {

// One screen of the program loaded for a test the way the program loads it: by its QML
// module and type name, with its required properties, offscreen, in the Fusion style. An item
// is shown in a window of its own; a window type is shown as it is.
//
// Any QML warning while the screen lives (a failed binding, a type error, a console.warn)
// fails the running test. Items are found by objectName; clicks and keys go to the window as
// a user's would, and a click on an item that the user could not click (hidden, disabled,
// transparent, outside the window or under another item that takes the click) is refused
// and fails the test's assertion instead of clicking.
//
// The test program links pelnor-test-home-gui (its QApplication); this library forces the
// offscreen platform and the Fusion style before it is made. Main thread only.
class Screen {
public:
    // `size` sizes an item and its window; a width or height of 0 keeps the item's own
    // (implicit unless the item sets it), and the window follows it.
    Screen(const QString& module, const QString& type, const QVariantMap& properties = {},
           QSize size = {});
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Made and shown; when not, the test has failed with the reason.
    bool ready() const { return window_ != nullptr; }
    QQuickWindow* window() const { return window_; }
    // The item loaded, or the window's content item.
    QQuickItem* root() const { return root_; }
    QQmlEngine& engine() const { return *engine_; }

    // The items named `name` in the visual tree below the window's content (delegates of a
    // Repeater or a ListView included), in tree order.
    QList<QQuickItem*> findAll(const QString& name) const;
    // The one item named `name`; none, with a failure, when there is none or more than one.
    QQuickItem* find(const QString& name) const;
    // The first item that `match` takes in a window other than the screen's that shows, which
    // a dialog of Qt's own opens; none when no such window holds one.
    QQuickItem* findOutside(const std::function<bool(const QQuickItem*)>& match) const;
    // Whether an item showing `text` is drawn in the screen's window, a popup in its overlay
    // (a tool tip) included: it and every item above it visible.
    bool showsText(const QString& text) const;
    // Waits until the one item named `name` shows at full opacity, a dialog's or a menu's
    // entry done; false when it does not within the wait's limit.
    [[nodiscard]] bool appears(const QString& name);

    // A left click at the item's centre, in its window (the screen's or a dialog's over it),
    // once the screen's window has laid out what changed, after checking that a user could click
    // it there.
    [[nodiscard]] ::testing::AssertionResult click(QQuickItem* item);
    [[nodiscard]] ::testing::AssertionResult click(const QString& name);
    // A key press and release on the window, to the item with the active focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Text typed on the window, one key at a time.
    void type(const QString& text);
    // The text of the field that has the keyboard replaced: all of it selected and deleted,
    // then `text` typed.
    void retype(const QString& text);

    // What assistive technology reads of the item.
    static QString accessibleName(QQuickItem* item);
    static QAccessible::Role accessibleRole(QQuickItem* item);

    // Lets the window lay out and draw what changed.
    void settle();

    // The switch of the interface language that grab() makes: the language code ("zh", "en").
    using LanguageSwitch = std::function<void(const QString&)>;
    // Grabs the window in Chinese and English, each in the light and the dark palette, into
    // <build>/screens/<area>/<name>-<lang>-<scheme>.png, and returns the files written. The
    // language is switched live through `switchLanguage` (by default the interface language
    // alone, for a view model that reads it when asked); the screen is left in English and
    // the light palette. A window that cannot be grabbed fails the test, and so does a symbol of
    // the icon theme shown untinted (it would vanish in the dark).
    QStringList grab(const QString& area, const QString& name,
                     const LanguageSwitch& switchLanguage = {});
    // The same of another window the screen opened, a dialog's own window over it.
    QStringList grab(QQuickWindow* shown, const QString& area, const QString& name,
                     const LanguageSwitch& switchLanguage = {});

private:
    // Also on `shown`, a window of its own that the screen opened.
    void applyPalette(bool dark, QQuickWindow* shown = nullptr);

    std::unique_ptr<QQmlEngine> engine_;
    QQuickWindow* window_ = nullptr;
    QQuickItem* root_ = nullptr;
    std::unique_ptr<QQuickWindow> ownWindow_;
};

} // namespace corvela::test
