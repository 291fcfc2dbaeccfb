#include "settings/screens/MeSection.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"

namespace corvela {

namespace {
const QString kKey = QStringLiteral("userName");
}

MeSection::MeSection(QObject* parent) : SettingsSection(parent) {}

MeSection::~MeSection() = default;

QString MeSection::title() const {
    return L10n::text(QStringLiteral("我 / Me"));
}

QString MeSection::nameLabel() const {
    return L10n::text(QStringLiteral("我的名字 / My name"));
}

QString MeSection::footer() const {
    return L10n::text(QStringLiteral(
        "问答里的「我」指的就是这个名字（比如「我答应了什么？」），给说话人起名时也会先提议它。通过"
        "同步"
        "文件夹同步到你的其他设备。 / This is who \"I\" is in a question (\"what did I "
        "promise?\"), and "
        "the first name on offer when you name a speaker. Synced to your other devices through the "
        "sync folder."));
}

void MeSection::setUserName(const QString& name) {
    if (!settings() || name == userName_) {
        return;
    }
    settings()->setValue(kKey, name);
    // The stored name is in place, so the context names the user (or, blank, no one).
    Engine& controller = *engine();
    controller.notes().questions()->set_agent_context(
        controller.agentContext(controller.knowledge().targetProject()).toStdString());
}

void MeSection::attached() {
    settingChanged(kKey);
}

void MeSection::settingChanged(const QString& key) {
    if (key == kKey) {
        assign(this, userName_, settings()->string(kKey), &MeSection::userNameChanged);
    }
}

} // namespace corvela
