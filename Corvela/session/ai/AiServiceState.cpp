#include "session/ai/AiServiceState.h"

#include <algorithm>

namespace corvela {

AiServiceState::AiServiceState(std::shared_ptr<pelnor::Clock> clock) : clock_(std::move(clock)) {}

std::optional<QString> AiServiceState::backOff(const QString& error, const QString& tag) {
    // A failure during a back-off extends it.
    backOffUntil_ = clock_->monotonic() + kBackOff;
    if (failing_) {
        return std::nullopt;
    }
    failing_ = true;
    return QLatin1Char('[') + tag + QStringLiteral("] API 连不上：") + error +
           QStringLiteral(" — 30 秒后自动重试 / API unreachable, retrying in 30 s");
}

bool AiServiceState::backingOff() const {
    return clock_->monotonic() < backOffUntil_;
}

std::optional<AiServiceState::RefusalNotice>
AiServiceState::noteRefusals(std::uint64_t clientCount) {
    if (clientCount <= refusalsSeen_) {
        refusalsSeen_ = clientCount;
        return std::nullopt;
    }
    const Time now = clock_->monotonic();
    const std::uint64_t added = std::min(clientCount - refusalsSeen_, kMaxTimesPerCheck);
    refusalTimes_.insert(refusalTimes_.end(), added, now);
    refusalsSeen_ = clientCount;
    while (!refusalTimes_.empty() && now - refusalTimes_.front() > kRefusalWindow) {
        refusalTimes_.pop_front();
    }
    if (refusalTimes_.size() < static_cast<std::size_t>(kRefusalsForNotice) || saidRefuses_) {
        return std::nullopt;
    }
    saidRefuses_ = true;
    return RefusalNotice{
        .warning = QStringLiteral("[translate] the API declined %1 requests in two minutes (%2 "
                                  "so far)")
                       .arg(refusalTimes_.size())
                       .arg(clientCount),
        .notice = QStringLiteral(
            "[翻译/Translate] "
            "模型服务拒绝了多句字幕，这些句子改用备用方式翻译，可能慢一些、差一些。"
            "一直这样的话，请在设置里换一个模型 / The model service declined several captions. "
            "They are translated another way, which can be slower and read worse. If this goes "
            "on, choose another model in Settings"),
    };
}

void AiServiceState::resetSession() {
    refusalTimes_.clear();
    saidRefuses_ = false;
}

} // namespace corvela
