/*
 * Walks the user through registering an app and signing in, holding the typed IDs until next()
 * saves them on leaving the ids step. Step order, validation and the splitting of pasted text come
 * from TeamsSetupSteps, while account, registration and errors are read from the Teams connection
 * at each call. That connection's signals are merged into stateChanged. After construction, step_
 * and fields_ change only through setStep() and setFields(), which stay silent when the value is
 * the same.
 */
#include "teams/screens/TeamsSetupView.h"

#include "languages/L10n.h"
#include "platform/desktop/UrlOpener.h"
#include "session/Engine.h"
#include "teams/Teams.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace corvela {

namespace {
using Step = TeamsSetupSteps::Step;
} // namespace

const QString TeamsSetupView::kEntraAppRegistrations = QStringLiteral(
    "https://entra.microsoft.com/#view/Microsoft_AAD_RegisteredApps/ApplicationsListBlade");

TeamsSetupView::TeamsSetupView(QObject* parent) : QObject(parent) {}

TeamsSetupView::~TeamsSetupView() = default;

Engine* TeamsSetupView::engine() const {
    return engine_;
}

void TeamsSetupView::setEngine(Engine* engine) {
    // A second engine is ignored while the first lives, so the signals are not connected twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    if (Teams* connection = teams()) {
        for (auto signal : {&Teams::accountChanged, &Teams::busyChanged, &Teams::lastErrorChanged,
                            &Teams::configChanged, &Teams::connectedChanged}) {
            connect(connection, signal, this, &TeamsSetupView::stateChanged);
        }
    }
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        // The step itself has not changed, but stepHeader is notified by this signal and its text
        // must be read again.
        emit stepChanged();
        emit stateChanged();
    });
    emit engineChanged();
    emit stateChanged();
}

Teams* TeamsSetupView::teams() const {
    return engine_ ? engine_->teams() : nullptr;
}

bool TeamsSetupView::warnsOfSwitch() const {
    const Teams* connection = teams();
    // Weighs the typed IDs against the registration in use and whether an account is signed in.
    return connection && TeamsSetupSteps::warnsOfSwitch(fields_, connection->config(),
                                                        connection->account().has_value());
}

QString TeamsSetupView::shareText() const {
    const std::optional<TeamsConfig> ids = TeamsSetupSteps::validIDs(fields_);
    // Empty while the IDs are not valid; copyShare() relies on this to leave the clipboard alone.
    return ids ? TeamsSetupSteps::shareText(*ids) : QString();
}

bool TeamsSetupView::connected() const {
    return teams() && teams()->connected();
}

bool TeamsSetupView::busy() const {
    return teams() && teams()->busy();
}

bool TeamsSetupView::hasRegistration() const {
    return teams() && teams()->config().has_value();
}

QString TeamsSetupView::lastError() const {
    return teams() ? teams()->lastErrorText() : QString();
}

QString TeamsSetupView::connectedText() const {
    return L10n::pair(QStringLiteral("已连接：%@"), QStringLiteral("Connected as %@"),
                      {teams() ? teams()->accountText() : QString()});
}

QString TeamsSetupView::redirectUri() {
    return Teams::kRegisteredRedirectUri.toString();
}

void TeamsSetupView::open(int step) {
    // A number that is no step, such as 7, falls back to intro.
    setStep(TeamsSetupSteps::stepFromRaw(step).value_or(Step::intro));
    const std::optional<TeamsConfig> stored =
        teams() ? teams()->configFromDefaults() : std::nullopt;
    // Without a stored registration the fields are emptied, so text typed in an earlier opening
    // does not return.
    setFields(stored ? TeamsSetupSteps::Fields{stored->clientID, stored->tenantID}
                     : TeamsSetupSteps::Fields{});
    if (!copied_.isEmpty()) {
        copied_.clear();
        emit copiedChanged();
    }
}

void TeamsSetupView::back() {
    setStep(TeamsSetupSteps::back(step_));
}

void TeamsSetupView::next() {
    // Only this step has something to save. With invalid IDs or no connection it returns before
    // the move, so the sign-in step is not reached without a registration having been handed over.
    if (step_ == Step::ids) {
        const std::optional<TeamsConfig> ids = TeamsSetupSteps::validIDs(fields_);
        if (!ids || !teams()) {
            return;
        }
        // An unchanged registration changes nothing; another one forgets the sign-in.
        teams()->setApp(ids->clientID, ids->tenantID);
    }
    setStep(TeamsSetupSteps::next(step_));
}

void TeamsSetupView::haveIds() {
    setStep(Step::ids);
}

void TeamsSetupView::edit(const QString& text, bool client) {
    // Works on a copy: setFields() compares with fields_, and an edit made in place would look
    // like no change and emit nothing.
    TeamsSetupSteps::Fields typed = fields_;
    (client ? typed.clientID : typed.tenantID) = text;
    // Gets both the new text and the field it was typed in, so a pasted block holding both IDs can
    // be split over the two fields.
    setFields(TeamsSetupSteps::idsChanged(typed, text, client));
}

void TeamsSetupView::copy(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    copied_ = text;
    // Emitted even when the same text is copied again.
    emit copiedChanged();
}

void TeamsSetupView::copyShare() {
    const QString text = shareText();
    if (!text.isEmpty()) {
        copy(text);
    }
}

void TeamsSetupView::signIn() {
    Teams* connection = teams();
    // running() covers a sign-in started from this wizard, whatever busy() reports at that moment.
    if (!connection || connection->busy() || !connection->config() || signIn_.running()) {
        return;
    }
    // A failure ends in the connection's lastError; the step stays for another try.
    signIn_ = MainTask::start([connection](auto) { return connection->signIn(); });
}

void TeamsSetupView::openEntra() {
    // The opener may be absent, and then the press does nothing. The result of open() is dropped,
    // so a browser that fails to start is not reported.
    if (engine_ && engine_->services().urlOpener) {
        (void)engine_->services().urlOpener->open(QUrl(kEntraAppRegistrations));
    }
}

void TeamsSetupView::setStep(Step step) {
    if (step_ != step) {
        step_ = step;
        emit stepChanged();
    }
}

void TeamsSetupView::setFields(TeamsSetupSteps::Fields fields) {
    // Stops here when nothing differs, so a text field that writes back the value it was just
    // given sets off no further round of signals.
    if (fields_ == fields) {
        return;
    }
    fields_ = std::move(fields);
    emit fieldsChanged();
    // The share button's copied state and the switch warning follow the fields.
    emit copiedChanged();
    emit stateChanged();
}

} // namespace corvela
