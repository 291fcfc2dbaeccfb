/*
 * Puts an AiSetupSheet behind properties a QML view can bind to: getters read the sheet on each
 * call, setters write a changed value into it, and fetching and saving run as tasks. Until
 * setEngine has built the sheet, getters return empty, zero or false values and the actions do
 * nothing. The sheet's change signal is relayed as both stateChanged and textsChanged, while a
 * language switch raises textsChanged alone. The static helpers work out titles and status from
 * plain arguments, without a view.
 */
#include "settings/screens/AiSetupView.h"

#include "languages/L10n.h"
#include "session/Engine.h"

#include <algorithm>

namespace corvela {

using Step = AiSetupSheet::Step;

AiSetupView::AiSetupView(QObject* parent) : QObject(parent) {}

AiSetupView::~AiSetupView() = default;

Engine* AiSetupView::engine() const {
    return engine_;
}

// Builds the sheet from the engine's services. The signals are connected and the provider rows
// filled before load() runs, so whatever the sheet reports while loading already reaches the view.
void AiSetupView::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    const Services& services = engine->services();
    sheet_ =
        std::make_shared<AiSetupSheet>(*services.settings, *services.secrets, *services.apiClient,
                                       *services.consentAlert, engine->ai(), services.clock);
    connect(sheet_.get(), &AiSetupSheet::stateChanged, this, &AiSetupView::stateChanged);
    // The error, note, key title and action text notify through textsChanged although they are
    // read from the sheet, so a change of the sheet has to raise this signal too.
    connect(sheet_.get(), &AiSetupSheet::stateChanged, this, &AiSetupView::textsChanged);
    connect(sheet_.get(), &AiSetupSheet::dismiss, this, &AiSetupView::dismissed);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        // The rows are reworded before the signal goes out, so a reader woken by it finds them in
        // the new language.
        providers_.retranslate();
        emit textsChanged();
    });
    providers_.setProviders(AiProvider::offeredServices(*services.settings));
    emit engineChanged();
    load();
}

QString AiSetupView::providerId() const {
    return ready() ? sheet_->providerId() : QString();
}

void AiSetupView::setProviderId(const QString& id) {
    // The field setters emit for themselves; here any notification comes from the sheet through
    // the relay connected in setEngine.
    if (ready() && id != sheet_->providerId()) {
        sheet_->setProviderId(id);
    }
}

QString AiSetupView::apiKey() const {
    return ready() ? sheet_->apiKey : QString();
}

void AiSetupView::setApiKey(const QString& key) {
    // Writing back the same text ends here, so a two-way bound field does not set off another
    // round of signals.
    if (ready() && key != sheet_->apiKey) {
        sheet_->apiKey = key;
        // The key is a plain member of the sheet and assigning it signals nothing. canFetch
        // depends on it and is read again on stateChanged.
        emit stateChanged();
        emit textsChanged();
    }
}

QString AiSetupView::baseUrl() const {
    return ready() ? sheet_->baseUrl : QString();
}

void AiSetupView::setBaseUrl(const QString& url) {
    if (ready() && url != sheet_->baseUrl) {
        sheet_->baseUrl = url;
        emit stateChanged();
        emit textsChanged();
    }
}

QString AiSetupView::model() const {
    return ready() ? sheet_->model : QString();
}

void AiSetupView::setModel(const QString& model) {
    if (ready() && model != sheet_->model) {
        sheet_->model = model;
        emit stateChanged();
    }
}

QStringList AiSetupView::models() const {
    return ready() ? sheet_->models() : QStringList();
}

bool AiSetupView::fetching() const {
    return ready() && sheet_->fetching();
}

bool AiSetupView::canFetch() const {
    // With a provider that needs a key, a key of two spaces gives false; with one that needs none,
    // the same key gives true. A fetch already running gives false for both.
    return ready() && !sheet_->fetching() &&
           !(sheet_->provider().needsKey && keyIsBlank(sheet_->apiKey));
}

bool AiSetupView::showsKey() const {
    // A local server gets the field whatever its needsKey says, so a key can be typed there
    // without canFetch demanding one.
    return ready() && (sheet_->provider().needsKey || sheet_->providerId() == u"local");
}

QString AiSetupView::keyTitle() const {
    return ready() ? keyTitleOf(sheet_->provider()) : QString();
}

QString AiSetupView::endpointPlaceholder() const {
    return ready() ? sheet_->provider().baseUrl : QString();
}

QString AiSetupView::modelPlaceholder() const {
    return ready() ? modelPlaceholderOf(sheet_->provider()) : QString();
}

QString AiSetupView::note() const {
    return ready() && !sheet_->provider().note.isEmpty() ? L10n::text(sheet_->provider().note)
                                                         : QString();
}

int AiSetupView::step() const {
    return ready() ? static_cast<int>(sheet_->step()) : 0;
}

QList<bool> AiSetupView::stepsDone() const {
    QList<bool> done;
    // Steps count from 1, so entry 0 of the list is step 1. The list has three entries even before
    // the sheet exists, all false then.
    for (int n = 1; n <= 3; ++n) {
        done.append(ready() && sheet_->isStepDone(n));
    }
    return done;
}

bool AiSetupView::busy() const {
    const int current = step();
    // Relies on the order of the Step values: 1 to 3 are busy, 0 (idle) and 4 (done) are not. A
    // new running step must be placed between Listing and Saving.
    return current >= static_cast<int>(Step::Listing) && current <= static_cast<int>(Step::Saving);
}

QString AiSetupView::error() const {
    return ready() && sheet_->error() ? sheet_->error()->text() : QString();
}

QString AiSetupView::statusKind() const {
    return ready() ? statusKindOf(sheet_->step(), sheet_->error().has_value(), sheet_->isVerified())
                   : QString();
}

QString AiSetupView::status() const {
    const QString kind = statusKind();
    if (kind == u"connected") {
        return L10n::text(QStringLiteral("已连接，AI 功能可用 / Connected; AI features are on"));
    }
    if (kind == u"verified") {
        return L10n::text(QStringLiteral(
            "这个 Key 已验证过，不用再测试 / This key is already verified; no test needed"));
    }
    // Idle without a verified key, a running flow and a failed one have no status text.
    return {};
}

QString AiSetupView::actionText() const {
    return ready() ? actionTextOf(sheet_->step(), sheet_->isVerified()) : QString();
}

void AiSetupView::load() {
    if (ready()) {
        sheet_->load();
    }
}

void AiSetupView::fetch() {
    if (!canFetch()) {
        return;
    }
    // The task captures the sheet and not the view, so the flow stays valid if the view is
    // destroyed first.
    fetch_ = MainTask::start([sheet = sheet_](auto) { return runFetch(sheet); });
}

void AiSetupView::testAndSave() {
    // A second press during a running flow is dropped here.
    if (!ready() || busy()) {
        return;
    }
    save_ = MainTask::start([sheet = sheet_](auto) { return runSave(sheet); });
}

// The parameter is taken by value on purpose: the coroutine frame then owns a share of the sheet
// across the co_await, independent of the lambda that started it.
QCoro::Task<> AiSetupView::runFetch(std::shared_ptr<AiSetupSheet> sheet) {
    co_await sheet->fetch();
}

QCoro::Task<> AiSetupView::runSave(std::shared_ptr<AiSetupSheet> sheet) {
    co_await sheet->testAndSave();
}

bool AiSetupView::keyIsBlank(const QString& key) {
    // An empty key counts as blank, since all_of is true for an empty range.
    return std::ranges::all_of(key, [](QChar c) { return c == u' ' || c == u'\t'; });
}

QString AiSetupView::keyTitleOf(const AiProvider& provider) {
    return QStringLiteral("API Key (") + L10n::text(provider.keyHint) + QStringLiteral(")");
}

QString AiSetupView::modelPlaceholderOf(const AiProvider& provider) {
    return provider.defaultModel.isEmpty() ? QStringLiteral("model") : provider.defaultModel;
}

QString AiSetupView::statusKindOf(Step step, bool hasError, bool verified) {
    if (step == Step::Done) {
        return QStringLiteral("connected");
    }
    // An error hides "verified": idle with an error and a verified key gives an empty kind, so the
    // two are not shown together.
    if (step == Step::Idle && !hasError && verified) {
        return QStringLiteral("verified");
    }
    return {};
}

QString AiSetupView::actionTextOf(Step step, bool verified) {
    // Done is tested first and wins over verified; during a running flow the label still follows
    // verified alone.
    if (step == Step::Done) {
        return L10n::text(QStringLiteral("完成 / Done"));
    }
    return verified ? L10n::text(QStringLiteral("启用 / Use this service"))
                    : L10n::text(QStringLiteral("测试并保存 / Test & save"));
}

} // namespace corvela
