#include "async/AfterFirstWindow.h"

#include <utility>

namespace corvela {

AfterFirstWindow::AfterFirstWindow(QObject* parent) : QObject(parent) {}

void AfterFirstWindow::run(std::function<void()> work) {
    if (open_) {
        work();
        return;
    }
    held_.push_back(std::move(work));
}

void AfterFirstWindow::open() {
    if (open_) {
        return;
    }
    open_ = true;
    // Work may give more work; that runs at once, inside its giver.
    std::vector<std::function<void()>> held = std::exchange(held_, {});
    for (const std::function<void()>& work : held) {
        work();
    }
    emit opened();
}

} // namespace corvela
