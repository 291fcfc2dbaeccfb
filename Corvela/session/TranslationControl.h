#pragma once

#include "languages/OnDeviceTranslator.h"
#include "languages/TranslationSessionHost.h"

#include <QObject>

#include <memory>

namespace corvela {

struct Services;

// The translation concern: whether final lines are translated live, and the on-device
// translator with the host that serves it its sessions. Main thread only.
class TranslationControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool translateEnabled READ translateEnabled NOTIFY translateEnabledChanged)

public:
    // Reads "translateEnabled".
    explicit TranslationControl(Services& services, QObject* parent = nullptr);
    ~TranslationControl() override;

    bool translateEnabled() const { return translateEnabled_; }
    OnDeviceTranslator& onDeviceTranslator() { return *translator_; }

signals:
    void translateEnabledChanged();

private:
    bool translateEnabled_ = false;
    std::unique_ptr<OnDeviceTranslator> translator_;
    std::unique_ptr<TranslationSessionHost> sessionHost_;
};

} // namespace corvela
