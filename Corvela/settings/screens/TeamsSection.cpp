/*
 * Reduces the engine's Teams connection to three states, and lets the state choose the status
 * text, the button's label and what the button does. attached() takes the connection and forwards
 * its signals as one stateChanged, upon which the page reads everything again. The wizard is
 * driven only through setupStep_: openSetup() gives it a step and setupClosed() puts it back to
 * -1.
 */
#include "settings/screens/TeamsSection.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "session/Engine.h"
#include "teams/Teams.h"
#include "teams/TeamsSetupSteps.h"

namespace corvela {

namespace {
using Step = TeamsSetupSteps::Step;
} // namespace

TeamsSection::TeamsSection(QObject* parent) : SettingsSection(parent) {}

TeamsSection::~TeamsSection() = default;

// The registration is tested before the connection, so without one the answer is "setup" even if
// an account is stored. A missing connection object counts as "setup" too.
QString TeamsSection::state() const {
    if (!teams_ || !teams_->config()) {
        return QStringLiteral("setup");
    }
    // An account stored without a registration counts as not connected.
    return teams_->connected() ? QStringLiteral("connected") : QStringLiteral("signedOut");
}

bool TeamsSection::busy() const {
    return teams_ && teams_->busy();
}

QString TeamsSection::lastError() const {
    return teams_ ? teams_->lastErrorText() : QString();
}

QString TeamsSection::statusText() const {
    // "connected" implies that teams_ is set, which is why it is used below without a test of its
    // own.
    if (state() == QStringLiteral("connected")) {
        return L10n::pair(QStringLiteral("已连接：%@"), QStringLiteral("Connected as %@"),
                          {teams_->accountText()});
    }
    return L10n::text(QStringLiteral("未连接 / Not connected"));
}

QString TeamsSection::actionText() const {
    const QString now = state();
    if (now == QStringLiteral("connected")) {
        return L10n::text(QStringLiteral("断开 / Disconnect"));
    }
    if (now == QStringLiteral("signedOut")) {
        return L10n::text(QStringLiteral("登录 Microsoft / Sign in to Microsoft"));
    }
    return L10n::text(QStringLiteral("连接 Teams… / Connect Teams…"));
}

QString TeamsSection::title() const {
    return QStringLiteral("Teams");
}

QString TeamsSection::setupTitle() const {
    return L10n::text(QStringLiteral("连接设置… / Connection setup…"));
}

QString TeamsSection::footer() const {
    return L10n::text(QStringLiteral(
        "连接后，可以在项目的提问页里选一段 Teams "
        "对话，根据会议记录起草回复。只读取你的聊天，不会往 "
        "Teams 里写任何东西。连接设置和登录会和 API 密钥一样通过同步文件夹同步到你的其他设备。 / "
        "Once "
        "connected, a project's ask page can take a Teams conversation and draft a reply from the "
        "records. It only reads your chats and writes nothing to Teams. The setup and the sign-in "
        "are shared with your other devices through the sync folder, like the API keys."));
}

// Reads the state once and acts on that, matching the label actionText() gives for the same state.
// The two branches that use teams_ are reached only when state() found it set.
void TeamsSection::act() {
    const QString now = state();
    if (now == QStringLiteral("setup")) {
        openSetup(static_cast<int>(Step::intro));
    } else if (now == QStringLiteral("signedOut")) {
        // A press during a running operation would start a second sign-in and replace the task
        // held in signIn_.
        if (busy()) {
            return;
        }
        // A failure ends in the connection's lastError, shown under the rows.
        signIn_ = MainTask::start([this](auto) { return teams_->signIn(); });
    } else {
        // Forgets the sign-in and logs it; the registration stays. A sign-out the secret store
        // refuses keeps the sign-in and says so in lastError.
        teams_->disconnect();
    }
}

// Does nothing without a registration; the way in is then act(), which starts the wizard at its
// intro.
void TeamsSection::openConnectionSetup() {
    if (teams_ && teams_->config()) {
        openSetup(static_cast<int>(Step::ids));
    }
}

void TeamsSection::setupClosed() {
    assign(this, setupStep_, -1, &TeamsSection::setupStepChanged);
}

void TeamsSection::openSetup(int step) {
    assign(this, setupStep_, step, &TeamsSection::setupStepChanged);
}

void TeamsSection::attached() {
    teams_ = engine()->teams();
    if (teams_) {
        // Several values depend on more than one of these signals: the state on both the
        // configuration and the connection, the status text on the account as well. One shared
        // signal spares the page from knowing which.
        for (auto signal : {&Teams::accountChanged, &Teams::busyChanged, &Teams::lastErrorChanged,
                            &Teams::configChanged, &Teams::connectedChanged}) {
            connect(teams_, signal, this, &TeamsSection::stateChanged);
        }
    }
    // Read before the engine was given: every value reads anew.
    emit stateChanged();
}

// The status and action texts notify through stateChanged, so a change of language has to raise it
// for them.
void TeamsSection::retranslate() {
    emit stateChanged();
}

} // namespace corvela
