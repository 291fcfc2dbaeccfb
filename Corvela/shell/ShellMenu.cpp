/*
 * Builds the menu's entries from whether a session runs, and carries out the entry that is chosen.
 * items() makes the list afresh on each call, itemList() turns it into maps for QML, and trigger()
 * takes an identifier back and calls the matching action. No list is kept, so the engine's two
 * signals are simply passed on as itemsChanged and readers fetch the list again.
 */
#include "shell/ShellMenu.h"

#include "languages/L10n.h"
#include "session/Engine.h"

#include <QVariantMap>

namespace corvela {

QString ShellMenu::Item::label() const {
    // replace() changes the string it is called on, so it works on a copy and title keeps its
    // single "&": "Projects & records" gives "Projects && records".
    QString text = title;
    return text.replace(u'&', QStringLiteral("&&"));
}

ShellMenu::ShellMenu(Engine& engine, Actions actions, bool inWindow, QObject* parent)
    : QObject(parent), engine_(engine), actions_(std::move(actions)), inWindow_(inWindow) {
    connect(&engine_, &Engine::eventActiveChanged, this, &ShellMenu::itemsChanged);
    connect(&engine_, &Engine::aiChanged, this, &ShellMenu::itemsChanged);
}

std::vector<ShellMenu::Item> ShellMenu::items() const {
    std::vector<Item> items;
    if (engine_.eventActive()) {
        items.push_back(
            {QStringLiteral("show_overlay"), L10n::key(QStringLiteral("show_overlay"))});
        items.push_back(
            {QStringLiteral("end"), L10n::text(QStringLiteral("结束会议 / End session"))});
        items.push_back({QStringLiteral("notes"), L10n::key(QStringLiteral("notes"))});
        items.push_back({QStringLiteral("questions"), L10n::key(QStringLiteral("questions"))});
    } else {
        items.push_back(
            {QStringLiteral("start"), L10n::text(QStringLiteral("开始会议… / Start session…"))});
    }
    items.push_back(
        {QStringLiteral("records"), L10n::text(QStringLiteral("项目与记录 / Projects & records"))});
    items.push_back({QStringLiteral("-"), {}});
    items.push_back({QStringLiteral("settings"), L10n::key(QStringLiteral("settings"))});
    items.push_back({QStringLiteral("-"), {}});
    items.push_back({QStringLiteral("quit"), L10n::key(QStringLiteral("quit"))});
    return items;
}

QVariantList ShellMenu::itemList() const {
    QVariantList list;
    for (const Item& item : items()) {
        list.push_back(QVariantMap{{QStringLiteral("id"), item.id},
                                   {QStringLiteral("title"), item.title},
                                   {QStringLiteral("label"), item.label()}});
    }
    return list;
}

void ShellMenu::trigger(const QString& id) {
    const auto run = [](const std::function<void()>& action) {
        if (action) {
            action();
        }
    };
    // Read again here because the session may have started or ended since the menu was drawn; an
    // "end" chosen too late matches no branch and does nothing.
    const bool session = engine_.eventActive();
    if (id == u"show_overlay" && session) {
        run(actions_.showOverlay);
    } else if (id == u"end" && session) {
        run(actions_.requestEnd);
    } else if ((id == u"start" && !session) || id == u"records") {
        run(actions_.openRecords);
    } else if ((id == u"notes" || id == u"questions") && session && actions_.toggleDock) {
        // run() takes actions without arguments, so the condition above tests toggleDock itself:
        // calling an empty std::function throws. Notes are tab 0, questions tab 1.
        actions_.toggleDock(id == u"notes" ? 0 : 1);
    } else if (id == u"settings") {
        run(actions_.openSettings);
    } else if (id == u"quit") {
        run(actions_.quit);
    }
}

void ShellMenu::activate() {
    const auto& action = engine_.eventActive() ? actions_.showOverlay : actions_.openRecords;
    if (action) {
        action();
    }
}

} // namespace corvela
