#include "languages/TranslationSessionHost.h"

#include <QMetaObject>

#include <utility>

namespace corvela {

TranslationSessionHost::TranslationSessionHost(OnDeviceTranslator& translator,
                                               std::shared_ptr<OnDeviceTranslation> platform,
                                               QObject* parent)
    : QObject(parent), translator_(&translator), platform_(std::move(platform)) {
    connect(&translator, &OnDeviceTranslator::configurationChanged, this,
            &TranslationSessionHost::reconfigure);
    reconfigure();
}

TranslationSessionHost::~TranslationSessionHost() {
    if (running_) {
        running_->cancel();
    }
}

void TranslationSessionHost::reconfigure() {
    if (running_) {
        running_->cancel();
        running_.reset();
    }
    if (!translator_ || !translator_->configuration()) {
        return;
    }
    auto token = std::make_shared<CancellationToken>();
    running_ = token;
    // Started from the event loop, as a view would get its session, so that the ended
    // session's loop has wound down first.
    QMetaObject::invokeMethod(
        this,
        [this, token] {
            if (token->isCancelled() || !translator_ || !translator_->configuration()) {
                return;
            }
            const auto& configuration = *translator_->configuration();
            auto session = platform_->makeSession(configuration.source, configuration.target);
            // The serving task owns itself; it ends when the token is cancelled.
            (void)translator_->serve(std::move(session), token);
        },
        Qt::QueuedConnection);
}

} // namespace corvela
