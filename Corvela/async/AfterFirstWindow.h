#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace corvela {

// The start-up work that the first window need not wait for (checks and listings that load
// libraries, reach servers or start processes): held until the application's first window
// is on screen, so that it neither delays that window nor competes with it. Work given
// while held runs, in the order it came, when open() is called; work given after runs at
// once. Main thread only.
class AfterFirstWindow : public QObject {
    Q_OBJECT

public:
    explicit AfterFirstWindow(QObject* parent = nullptr);

    // Runs `work` now when open, else once open() is called.
    void run(std::function<void()> work);
    // The first window is on screen: the held work runs, then opened() is announced. Once;
    // later calls do nothing.
    void open();
    bool isOpen() const { return open_; }

signals:
    void opened();

private:
    bool open_ = false;
    std::vector<std::function<void()>> held_;
};

} // namespace corvela
