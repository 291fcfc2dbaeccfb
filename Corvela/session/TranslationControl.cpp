/*
 * Builds the translator and its session host from the shared services, and reads the
 * live-translation switch once.
 */
#include "session/TranslationControl.h"

#include "session/Services.h"
#include "settings/Settings.h"

namespace corvela {

// The host is built from *translator_, so translator_ must stay declared before sessionHost_:
// members are made in that order and destroyed in reverse.
TranslationControl::TranslationControl(Services& services, QObject* parent)
    : QObject(parent),
      translateEnabled_(services.settings->boolean(QStringLiteral("translateEnabled"))),
      translator_(std::make_unique<OnDeviceTranslator>(services.onDeviceTranslation, services.clock,
                                                       services.log)),
      sessionHost_(
          std::make_unique<TranslationSessionHost>(*translator_, services.onDeviceTranslation)) {}

TranslationControl::~TranslationControl() = default;

} // namespace corvela
