#include "Screen.h"

#include "../WaitUntil.h"

#include "controls/screens/Symbols.h"
#include "languages/L10n.h"
#include "shell/Appearance.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QtMath>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <mutex>

namespace corvela::test {
namespace {

// Before any application object exists: screens are tested offscreen, in the style the program
// uses, whatever the environment says.
[[maybe_unused]] const bool kPlatformForced = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    return true;
}();

bool isQmlCategory(const char* category, const QString& message) {
    const QByteArray name(category ? category : "");
    return name == "qml" || name == "js" || name.startsWith("qt.qml") ||
           name.startsWith("qt.quick") || message.contains(u".qml:");
}

QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

int& screensAlive() {
    static int count = 0;
    return count;
}

void failOnQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && isQmlCategory(context.category, message)) {
        ADD_FAILURE() << "QML warning: " << message.toStdString();
    }
    if (QtMessageHandler previous = previousHandler()) {
        previous(type, context, message);
    }
}

// The topmost item at the scene point that takes a left click, in paint order: later siblings
// and higher z above; hidden, disabled and transparent items let the click through.
QQuickItem* clickTakerAt(QQuickItem* item, const QPointF& scene) {
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0) {
        return nullptr;
    }
    QList<QQuickItem*> children = item->childItems();
    std::ranges::stable_sort(children, {}, &QQuickItem::z);
    const bool inside = item->contains(item->mapFromScene(scene));
    if (!item->clip() || inside) {
        for (auto child = children.crbegin(); child != children.crend(); ++child) {
            if (QQuickItem* taker = clickTakerAt(*child, scene)) {
                return taker;
            }
        }
    }
    if (inside && (item->acceptedMouseButtons() & Qt::LeftButton)) {
        return item;
    }
    return nullptr;
}

QString describe(const QQuickItem* item) {
    const QString name = item->objectName();
    return QString::fromLatin1(item->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"") + name + u'"');
}

qreal effectiveOpacity(const QQuickItem* item) {
    qreal opacity = 1;
    for (; item; item = item->parentItem()) {
        opacity *= item->opacity();
    }
    return opacity;
}

// The item and the nearest named item above it, for a failure's message.
QString placeOf(const QQuickItem* item) {
    QString place = describe(item);
    for (const QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (!above->objectName().isEmpty()) {
            return place + QStringLiteral(" in ") + describe(above);
        }
    }
    return place;
}

// Whether the image at `url` is one of the screens' own SVG symbols, shipped among the
// program's resources and to be tinted: drawn in greys alone (black and white included), not
// in colours of its own as a status mark is.
bool isGreySvg(const QUrl& url) {
    static QHash<QUrl, bool> known;
    if (const auto found = known.constFind(url); found != known.cend()) {
        return *found;
    }
    bool grey = false;
    QFile file(u':' + url.path());
    if (url.scheme() == u"qrc" && url.path().endsWith(u".svg") && file.open(QIODevice::ReadOnly)) {
        static const QRegularExpression colour(
            QStringLiteral("#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b"));
        grey = true;
        for (const QRegularExpressionMatch& match :
             colour.globalMatch(QString::fromUtf8(file.readAll()))) {
            // Near-neutral greys count: the screens' symbol grey has a touch of blue.
            const QColor c = QColor::fromString(match.captured());
            grey = grey && std::max({c.red(), c.green(), c.blue()}) -
                                   std::min({c.red(), c.green(), c.blue()}) <=
                               16;
        }
    }
    known.insert(url, grey);
    return grey;
}

// The icon theme draws its symbolic icons in one dark grey, and the screens' own symbols are
// grey images: either vanishes on one of the backgrounds, so every one shown must be tinted
// with a colour of the palette.
void expectSymbolsTinted(const QQuickItem* item, const QString& shot) {
    if (!item->isVisible() || item->opacity() <= 0) {
        return;
    }
    const bool tinted =
        item->inherits("QQuickIconImage") && item->property("color").value<QColor>().alpha() != 0;
    if (item->inherits("QQuickIconImage")) {
        const QString name = item->property("name").toString();
        if (name.endsWith(u"-symbolic") && !tinted) {
            ADD_FAILURE() << shot.toStdString() << ": the symbol " << name.toStdString() << " of "
                          << placeOf(item).toStdString() << " is drawn untinted";
        }
    }
    if (item->inherits("QQuickImage") && !tinted) {
        // Qt Quick resolves a relative source against the item's file only as it loads it.
        const QQmlContext* context = qmlContext(item);
        const QUrl given = item->property("source").toUrl();
        const QUrl source = context ? context->resolvedUrl(given) : given;
        if (isGreySvg(source)) {
            ADD_FAILURE() << shot.toStdString() << ": the symbol "
                          << source.fileName().toStdString() << " of "
                          << placeOf(item).toStdString() << " is drawn untinted";
        }
    }
    for (const QQuickItem* child : item->childItems()) {
        expectSymbolsTinted(child, shot);
    }
}

void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        collect(child, name, found);
    }
}

} // namespace

Screen::Screen(const QString& module, const QString& type, const QVariantMap& properties,
               QSize size) {
    // The style can be chosen only before the first engine loads it; a later call warns.
    static std::once_flag styled;
    std::call_once(styled, [] {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        Symbols::useFallbackTheme();
    });
    if (screensAlive()++ == 0) {
        previousHandler() = qInstallMessageHandler(failOnQmlWarning);
    }
    // Controls give their items accessible roles and names only while accessibility is on.
    QAccessible::setActive(true);
    engine_ = std::make_unique<QQmlEngine>();
    engine_->setOutputWarningsToStandardError(false);
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            ADD_FAILURE() << "QML warning: " << warning.toString().toStdString();
        }
    });

    // The program's font for the interface language, as the program sets it before any window.
    Appearance::applyFont(L10n::lang());
    QQmlComponent component(engine_.get(), module, type);
    QObject* made =
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    if (!made) {
        ADD_FAILURE() << module.toStdString() << " " << type.toStdString()
                      << " could not be made: " << component.errorString().toStdString();
        return;
    }
    if (auto* window = qobject_cast<QQuickWindow*>(made)) {
        window_ = window;
        root_ = window->contentItem();
    } else if (auto* item = qobject_cast<QQuickItem*>(made)) {
        ownWindow_ = std::make_unique<QQuickWindow>();
        root_ = item;
        item->setParentItem(ownWindow_->contentItem());
        item->setParent(ownWindow_.get());
        // An unset height follows the item's implicit height as its content grows.
        if (size.width() > 0) {
            item->setWidth(size.width());
        }
        if (size.height() > 0) {
            item->setHeight(size.height());
        }
        const auto fit = [window = ownWindow_.get(), item] {
            window->resize(qMax(1, qCeil(item->width())), qMax(1, qCeil(item->height())));
        };
        fit();
        QObject::connect(item, &QQuickItem::widthChanged, ownWindow_.get(), fit);
        QObject::connect(item, &QQuickItem::heightChanged, ownWindow_.get(), fit);
        window_ = ownWindow_.get();
    } else {
        ADD_FAILURE() << type.toStdString() << " is neither an item nor a window";
        delete made;
        return;
    }
    applyPalette(false);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_)) {
        ADD_FAILURE() << "the window of " << type.toStdString() << " was never shown";
    }
    settle();
}

Screen::~Screen() {
    if (ownWindow_) {
        ownWindow_.reset();
    } else {
        delete window_;
    }
    engine_.reset();
    if (--screensAlive() == 0) {
        qInstallMessageHandler(previousHandler());
        previousHandler() = nullptr;
    }
}

QList<QQuickItem*> Screen::findAll(const QString& name) const {
    QList<QQuickItem*> found;
    if (window_) {
        collect(window_->contentItem(), name, found);
    }
    return found;
}

QQuickItem* Screen::find(const QString& name) const {
    const QList<QQuickItem*> found = findAll(name);
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " items are named \"" << name.toStdString() << "\"";
        return nullptr;
    }
    return found.front();
}

QQuickItem* Screen::findOutside(const std::function<bool(const QQuickItem*)>& match) const {
    const std::function<QQuickItem*(QQuickItem*)> below = [&](QQuickItem* item) -> QQuickItem* {
        if (match(item)) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = below(child)) {
                return found;
            }
        }
        return nullptr;
    };
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick != window_ && quick->isVisible()) {
            if (QQuickItem* found = below(quick->contentItem())) {
                return found;
            }
        }
    }
    return nullptr;
}

bool Screen::showsText(const QString& text) const {
    const std::function<bool(QQuickItem*)> shows = [&](QQuickItem* item) {
        if (!item->isVisible()) {
            return false;
        }
        if (item->property("text").toString() == text) {
            return true;
        }
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), shows);
    };
    return shows(window_->contentItem());
}

bool Screen::appears(const QString& name) {
    return pelnor::test::waitUntil([&] {
        const QList<QQuickItem*> found = findAll(name);
        if (found.size() != 1 || !found.front()->isVisible()) {
            return false;
        }
        qreal opacity = 1;
        for (QQuickItem* item = found.front(); item; item = item->parentItem()) {
            opacity *= item->opacity();
        }
        settle();
        return opacity > 0.99;
    });
}

::testing::AssertionResult Screen::click(QQuickItem* item) {
    if (!item || !window_) {
        return ::testing::AssertionFailure() << "no item to click";
    }
    // Where the item lies once the window has laid out what changed: a menu that has just
    // opened places its items at its next layout, and a click before it lands beneath.
    const QPointer<QQuickItem> alive(item);
    settle();
    if (!alive) {
        return ::testing::AssertionFailure() << "the item went away before the click";
    }
    const QString what = describe(item);
    if (!item->isVisible()) {
        return ::testing::AssertionFailure() << what.toStdString() << " is hidden";
    }
    if (!item->isEnabled()) {
        return ::testing::AssertionFailure() << what.toStdString() << " is disabled";
    }
    if (effectiveOpacity(item) <= 0 || item->width() <= 0 || item->height() <= 0) {
        return ::testing::AssertionFailure() << what.toStdString() << " cannot be seen";
    }
    // In the item's own window: a dialog of Qt's own opens in one over the screen's.
    QQuickWindow* window = item->window();
    if (!window) {
        return ::testing::AssertionFailure() << what.toStdString() << " is in no window";
    }
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(0, 0), window->size()).contains(point)) {
        return ::testing::AssertionFailure() << what.toStdString() << " lies outside the window";
    }
    QQuickItem* taker = clickTakerAt(window->contentItem(), point);
    if (!taker) {
        return ::testing::AssertionFailure()
               << "nothing at the centre of " << what.toStdString() << " takes a click";
    }
    if (taker != item && !item->isAncestorOf(taker)) {
        return ::testing::AssertionFailure()
               << what.toStdString() << " is covered by " << describe(taker).toStdString();
    }
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    settle();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Screen::click(const QString& name) {
    const QList<QQuickItem*> found = findAll(name);
    if (found.size() != 1) {
        return ::testing::AssertionFailure()
               << found.size() << " items are named \"" << name.toStdString() << "\"";
    }
    return click(found.front());
}

void Screen::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window_, key, modifiers);
    settle();
}

void Screen::type(const QString& text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, window_, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    settle();
}

void Screen::retype(const QString& text) {
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    type(text);
}

QString Screen::accessibleName(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name) : QString();
}

QAccessible::Role Screen::accessibleRole(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face ? face->role() : QAccessible::NoRole;
}

void Screen::settle() {
    if (!window_) {
        return;
    }
    QCoreApplication::processEvents();
    // A hidden window lays nothing out: a polish asked for just before it closed waits for it
    // to show again.
    if (!window_->isVisible()) {
        return;
    }
    // Returns as soon as the layout is done; the long limit is for a machine under full load.
    if (!QQuickTest::qWaitForPolish(window_, 30'000)) {
        ADD_FAILURE() << "the window never finished its layout";
    }
}

void Screen::applyPalette(bool dark, QQuickWindow* shown) {
    Appearance::apply(dark ? Appearance::Look::dark : Appearance::Look::light);
    const auto paint = [](QQuickWindow* window) {
        Appearance::applyTo(window);
        window->setColor(QGuiApplication::palette().color(QPalette::Window));
    };
    paint(window_);
    if (shown && shown != window_) {
        paint(shown);
    }
}

QStringList Screen::grab(const QString& area, const QString& name,
                         const LanguageSwitch& switchLanguage) {
    return grab(window_, area, name, switchLanguage);
}

QStringList Screen::grab(QQuickWindow* shown, const QString& area, const QString& name,
                         const LanguageSwitch& switchLanguage) {
    QStringList written;
    if (!window_ || !shown) {
        ADD_FAILURE() << "no window to grab";
        return written;
    }
    const QString folder = QStringLiteral(PELNOR_SCREENS_DIR "/") + area;
    QDir().mkpath(folder);
    const auto switchTo = [&](const QString& lang) {
        if (switchLanguage) {
            switchLanguage(lang);
        } else {
            L10n::setLang(lang);
        }
    };
    for (const QString& lang : {QStringLiteral("zh"), QStringLiteral("en")}) {
        switchTo(lang);
        Appearance::applyFont(L10n::lang());
        for (const bool dark : {false, true}) {
            applyPalette(dark, shown);
            settle();
            const QImage image = shown->grabWindow();
            const QString file = folder + u'/' + name + u'-' + lang + u'-' +
                                 (dark ? QStringLiteral("dark") : QStringLiteral("light")) +
                                 QStringLiteral(".png");
            if (image.isNull() || !image.save(file)) {
                ADD_FAILURE() << "could not grab " << file.toStdString();
                continue;
            }
            written.append(file);
            expectSymbolsTinted(shown->contentItem(), file);
        }
    }
    applyPalette(false, shown);
    settle();
    return written;
}

} // namespace corvela::test
