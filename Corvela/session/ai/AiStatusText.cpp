#include "session/ai/AiStatusText.h"

#include "languages/L10n.h"

namespace corvela {
namespace {

const QString kSeparator = QStringLiteral(" · ");

QString consentMissing() {
    return L10n::text(
        QStringLiteral("还没有允许把文字发给这个服务，请在设置里点测试 / Sending text "
                       "to this service is not allowed yet. Press Test in Settings"));
}

QString notOffered() {
    return L10n::text(
        QStringLiteral("这个服务在中国大陆不提供 / This service is not offered in mainland China"));
}

// The provider's name and model, and the fallback that stands behind them.
QString providerStatus(const AiStatusText::Inputs& in) {
    QString status = L10n::text(in.providerName) + kSeparator + in.model;
    if (in.onDeviceOk && in.fallbackWanted) {
        status +=
            kSeparator + L10n::text(QStringLiteral("本机模型兜底 / On-device model fallback"));
    }
    return status;
}

// Only the on-device fallback answers: say so, and why the chosen service does not.
QString onDeviceOnlyStatus(const AiStatusText::Inputs& in) {
    QString status = L10n::text(QStringLiteral("本机模型 / On-device model"));
    if (in.onDeviceProvider) {
        return status;
    }
    QString detail;
    if (in.failed) {
        detail = L10n::text(QStringLiteral("API Key 被拒绝 / API key rejected"));
    } else if (!in.verified || in.consent) {
        detail = L10n::text(QStringLiteral("API 未测试 / API not tested"));
    } else if (in.offered) {
        detail = consentMissing();
    } else {
        detail = notOffered();
    }
    return status + kSeparator + detail;
}

} // namespace

AiStatusText AiStatusText::decide(const Inputs& in) {
    if (in.available) {
        return {.status = in.apiAvailable ? providerStatus(in) : onDeviceOnlyStatus(in),
                .unavailableReason = {}};
    }
    // Text may not go to a verified service yet.
    if (in.verified && !in.consent) {
        const QString reason = in.offered ? consentMissing() : notOffered();
        return {.status = reason, .unavailableReason = reason};
    }
    QString reason;
    if (in.onDeviceProvider || !in.verified || in.fallbackSetting) {
        if (!in.onDeviceInstalled) {
            reason = L10n::pair(QStringLiteral("未配置 AI：请在设置里连接一个 AI 服务，或把 GGUF "
                                               "聊天模型放到 %@"),
                                QStringLiteral("No AI configured. Connect an AI service in "
                                               "Settings, or put a GGUF chat model at %@"),
                                {in.onDeviceModelPath});
        } else if (!in.onDeviceOk && (in.onDeviceProvider || !in.verified || !in.reachable)) {
            reason = in.onDeviceReason;
        } else {
            reason =
                L10n::text(QStringLiteral("未配置 AI：在设置里测试 API 或开启本机模型兜底 / No AI "
                                          "configured: test the API in Settings or turn on "
                                          "the on-device model fallback"));
        }
    } else {
        reason = L10n::text(QStringLiteral("API 连不上 / API unreachable"));
    }
    QString status;
    if (!in.onDeviceInstalled) {
        status = L10n::pair(QStringLiteral("尚未配置，请先测试 API，或把 GGUF 聊天模型放到 %@"),
                            QStringLiteral("Not configured yet. Test the API first, or put a GGUF "
                                           "chat model at %@"),
                            {in.onDeviceModelPath});
    } else if (in.onDeviceProvider) {
        status = L10n::text(QStringLiteral("本机模型不可用 / On-device model unavailable: ") +
                            in.onDeviceReason);
    } else {
        status =
            L10n::text(QStringLiteral("未配置：先测试 API 或开启本机模型兜底 / Not configured: "
                                      "test the API or turn on the on-device model fallback"));
    }
    return {.status = status, .unavailableReason = reason};
}

} // namespace corvela
