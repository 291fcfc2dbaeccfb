/*
 * Keeps the live translation switch in step with its stored setting and prepares the on-device
 * translator for a language pair. The source language is derived from the recognition language and
 * the target, then handed to the translator together with the receiver of its notices.
 */
#include "session/translation/TranslationControl.h"

#include "session/Services.h"
#include "settings/Settings.h"

namespace corvela {

// The session host is given a reference to the translator, so the translator must be built first
// and destroyed last; the member order in the class ensures both.
TranslationControl::TranslationControl(Services& services, QObject* parent)
    : QObject(parent), services_(services),
      translateEnabled_(services.settings->boolean(QStringLiteral("translateEnabled"))),
      translator_(std::make_unique<OnDeviceTranslator>(services.onDeviceTranslation, services.clock,
                                                       services.log)),
      sessionHost_(
          std::make_unique<TranslationSessionHost>(*translator_, services.onDeviceTranslation)) {}

TranslationControl::~TranslationControl() = default;

void TranslationControl::setTranslateEnabled(bool on) {
    services_.settings->setValue(QStringLiteral("translateEnabled"), on);
    if (on != translateEnabled_) {
        translateEnabled_ = on;
        emit translateEnabledChanged();
    }
}

// "de-CH" gives "de". With no recognition language, target "fr" gives "en" and target "en-US"
// gives none, as English to English would translate nothing.
std::optional<QString>
TranslationControl::translationSourceLanguage(const QString& recognitionLanguage,
                                              const QString& target) {
    if (recognitionLanguage.isEmpty()) {
        if (target.startsWith(u"en")) {
            return std::nullopt;
        }
        return QStringLiteral("en");
    }
    const QString first = recognitionLanguage.section(u'-', 0, 0);
    return first.isEmpty() ? QStringLiteral("en") : first;
}

void TranslationControl::prepareTranslator(std::function<void(const QString&)> onStatus,
                                           const QString& recognitionLanguage,
                                           const QString& target) {
    // Set before prepare, so notices sent during the preparation already reach the new receiver.
    translator_->onStatus = std::move(onStatus);
    translator_->prepare(translationSourceLanguage(recognitionLanguage, target).value_or(QString()),
                         target);
}

} // namespace corvela
