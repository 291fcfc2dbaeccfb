/*
 * Turns the controller's checklist into rows, a summary line and a checking flag, and runs the
 * fixes behind the row buttons. Data flows one way: refresh() and perform() ask the controller to
 * act, the checklist signals its change, and update() copies the outcome into the rows and the
 * summary. Fix tasks are counted apart from the vector that holds them, since a finished task
 * stays in the vector until a later fix is started.
 */
#include "start/screens/ReadinessPad.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"

#include <QGuiApplication>

#include <algorithm>
#include <iterator>

namespace corvela {

using Item = Readiness::Item;
using State = Readiness::State;

ReadinessPad::ReadinessPad(QObject* parent) : QObject(parent) {
    // Before a controller is set the line reads "Checking…" without a mark; summaryOf tests for an
    // empty list first, so the `true` has no effect here.
    summary_ = summaryOf({}, true);
}

ReadinessPad::~ReadinessPad() = default;

Engine* ReadinessPad::engine() const {
    return engine_;
}

void ReadinessPad::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(readiness(), &Readiness::changed, this, &ReadinessPad::update);
    connect(&engine->readiness(), &ReadinessControl::inputsChanged, this, &ReadinessPad::refresh);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        rows_.retranslate();
        update();
    });
    if (ModelStore* models = engine->services().modelStore.get()) {
        connect(models, &ModelStore::progressChanged, this, &ReadinessPad::progressChanged);
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    refresh();
                }
            });
    emit engineChanged();
    // Shows what the checklist already holds at once; refresh() then starts a new check, whose
    // results arrive through Readiness::changed.
    update();
    refresh();
}

Readiness* ReadinessPad::readiness() const {
    return engine_ ? &engine_->readiness().readiness() : nullptr;
}

void ReadinessPad::setOpen(bool open) {
    // Opening or closing selects other rows from the items already known; it starts no new check.
    if (assign(this, open_, open, &ReadinessPad::openChanged)) {
        update();
    }
}

bool ReadinessPad::hasItems() const {
    const Readiness* list = readiness();
    return list && !list->items().empty();
}

bool ReadinessPad::checking() const {
    return checking_;
}

double ReadinessPad::progress() const {
    const ModelStore* models = engine_ ? engine_->services().modelStore.get() : nullptr;
    const std::optional<double> progress = models ? models->progress() : std::nullopt;
    return progress.value_or(-1);
}

void ReadinessPad::refresh() {
    if (!engine_) {
        return;
    }
    refresh_ = MainTask::start([control = QPointer(&engine_->readiness())](auto) -> QCoro::Task<> {
        return control->refresh();
    });
}

void ReadinessPad::perform(int fix) {
    // The bounds are the enum values named here. A fix added to Readiness::Fix outside this span
    // would be ignored by the buttons until the bounds are moved.
    if (!engine_ || fix < static_cast<int>(Readiness::Fix::requestMicrophone) ||
        fix > static_cast<int>(Readiness::Fix::downloadBasicAndSwitch)) {
        return;
    }
    const auto chosen = static_cast<Readiness::Fix>(fix);
    if (chosen == Readiness::Fix::setupAI) {
        emit aiSetupRequested();
        return;
    }
    // Finished tasks are removed here rather than in fixEnded(), which is called from inside the
    // task that is ending and would destroy it while it still runs.
    std::erase_if(fixes_, [](const MainTask& task) { return !task.running(); });
    // Counted before the task starts, so a fix that finishes at once still finds its own count to
    // take back. With two overlapping fixes the count goes 1, 2, 1, 0 and fixingChanged is emitted
    // at the first and last step.
    if (++fixesRunning_ == 1) {
        emit fixingChanged();
    }
    fixes_.push_back(
        MainTask::start([self = QPointer(this), chosen](auto) { return runFix(self, chosen); }));
}

QCoro::Task<> ReadinessPad::runFix(QPointer<ReadinessPad> self, Readiness::Fix fix) {
    // The controller carries the fix out and does what follows it (a recognizer switched on,
    // the speaker settings applied again).
    co_await self->engine_->readiness().apply(fix);
    // The pad may have been destroyed while the fix was awaited.
    if (self) {
        self->fixEnded();
    }
}

void ReadinessPad::fixEnded() {
    if (--fixesRunning_ == 0) {
        emit fixingChanged();
    }
}

void ReadinessPad::update() {
    const Readiness* list = readiness();
    if (!list) {
        return;
    }
    // Rows are matched by item id, so an item that stays in the list keeps its row.
    rows_.replaceAll(shownItems(list->items(), open_, list->canStart()),
                     [](const Item& item) { return item.id; });
    // hasItems is announced by this signal as well: once the first items arrive the text is no
    // longer "Checking…", so the summary differs and the signal is sent.
    if (!(summary_ == summaryOf(list->items(), list->canStart()))) {
        summary_ = summaryOf(list->items(), list->canStart());
        emit summaryChanged();
    }
    assign(this, checking_, list->checking(), &ReadinessPad::checkingChanged);
}

ReadinessPad::Summary ReadinessPad::summaryOf(const std::vector<Item>& items, bool canStart) {
    if (items.empty()) {
        return {QString(), L10n::text(QStringLiteral("正在检查… / Checking…"))};
    }
    const auto notOk =
        std::ranges::count_if(items, [](const Item& i) { return i.state != State::ok; });
    if (!canStart) {
        const auto blocking = std::ranges::count_if(
            items, [](const Item& i) { return i.stopsStart && i.state != State::ok; });
        // The session may be unable to start although no listed item blocks it; the minimum of 1
        // keeps the line from saying that 0 things are left.
        const qsizetype count = std::max<qsizetype>(blocking, 1);
        return {QStringLiteral("attention"),
                L10n::pair(QStringLiteral("开始前还有 %@ 项要处理"),
                           count == 1 ? QStringLiteral("%@ thing to take care of before starting")
                                      : QStringLiteral("%@ things to take care of before starting"),
                           {QString::number(count)})};
    }
    if (notOk == 0) {
        return {QStringLiteral("ready"), L10n::text(QStringLiteral("一切就绪 / All set"))};
    }
    // Everything not ok counts here, items still working included: with four items, one missing
    // and one working, the line says "Ready to start; 2 optional".
    return {QStringLiteral("ready"),
            L10n::pair(QStringLiteral("可以开始，另有 %@ 项可选"),
                       QStringLiteral("Ready to start; %@ optional"), {QString::number(notOk)})};
}

std::vector<Item> ReadinessPad::shownItems(const std::vector<Item>& items, bool open,
                                           bool canStart) {
    if (open) {
        return items;
    }
    std::vector<Item> shown;
    if (!canStart) {
        std::ranges::copy_if(items, std::back_inserter(shown),
                             [](const Item& i) { return i.stopsStart && i.state != State::ok; });
    }
    return shown;
}

} // namespace corvela
