#pragma once

#include "async/CancellationToken.h"
#include "languages/OnDeviceTranslator.h"
#include "platform/translation/OnDeviceTranslation.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace corvela {

// Gives an OnDeviceTranslator its sessions. Where the other platform hands a translation
// session only to a view on screen, this host needs no view: whenever the translator
// publishes a new configuration it ends the running session's task and serves a new
// session of the platform for the pair; without a configuration it serves none. Lives on
// the main thread beside its translator; ending it ends the running session.
class TranslationSessionHost : public QObject {
    Q_OBJECT

public:
    TranslationSessionHost(OnDeviceTranslator& translator,
                           std::shared_ptr<OnDeviceTranslation> platform,
                           QObject* parent = nullptr);
    ~TranslationSessionHost() override;

private:
    void reconfigure();

    QPointer<OnDeviceTranslator> translator_;
    std::shared_ptr<OnDeviceTranslation> platform_;
    std::shared_ptr<CancellationToken> running_;
};

} // namespace corvela
