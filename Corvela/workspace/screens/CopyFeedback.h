#pragma once

#include "async/MainTask.h"
#include "runtime/Clock.h"

#include <QObject>

#include <memory>
#include <vector>

namespace corvela {

// The "copied" state of a panel's copy button: set by each copy and cleared 1.5 s later on
// the given clock. A copy while it is set starts a second wait; the first wait to end clears
// it. Main thread only.
class CopyFeedback : public QObject {
    Q_OBJECT

public:
    explicit CopyFeedback(QObject* parent = nullptr);
    ~CopyFeedback() override;

    bool copied() const { return copied_; }
    // A copy happened now.
    void copiedNow(std::shared_ptr<pelnor::Clock> clock);

signals:
    void copiedChanged();

private:
    static QCoro::Task<> clearLater(QPointer<CopyFeedback> self,
                                    std::shared_ptr<pelnor::Clock> clock);
    void setCopied(bool copied);

    bool copied_ = false;
    std::vector<MainTask> resets_;
};

} // namespace corvela
