/*
 * Keeps two pickers in step with the settings: the translation backend and the target language. A
 * pick only writes the setting; settingChanged() then updates the members and rebuilds the target
 * rows, so a change made elsewhere takes the same path. showTargets() is where the pieces meet,
 * because the target list depends on the backend, the provider, the stored target and the
 * published catalog.
 */
#include "settings/screens/TranslationSection.h"

#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "session/Engine.h"
#include "settings/Settings.h"

namespace corvela {

namespace {
const QString kBackend = QStringLiteral("translationBackend");
const QString kTarget = QStringLiteral("targetLanguage");
const QString kProvider = QStringLiteral("apiProvider");
} // namespace

TranslationSection::TranslationSection(QObject* parent) : SettingsSection(parent) {}

TranslationSection::~TranslationSection() = default;

QString TranslationSection::title() const {
    return L10n::text(QStringLiteral("翻译 / Translation"));
}

QString TranslationSection::backendLabel() const {
    return L10n::text(QStringLiteral("后端 / Backend"));
}

QString TranslationSection::targetLabel() const {
    return L10n::text(QStringLiteral("目标语言 / Target"));
}

QString TranslationSection::explanation() const {
    return L10n::text(QStringLiteral(
        "列表来自所选后端：本机翻译 / 本机模型报告的语言，API 模型则为常用语言。 / The list comes "
        "from the selected backend: what on-device translation / the on-device model report, or "
        "common languages for API models."));
}

QString TranslationSection::shownTargetName() const {
    return LanguageCatalog::displayName(shownTarget_);
}

// backend_ is left alone here; it changes in settingChanged(), once the setting has been written.
// A name without a row is refused.
void TranslationSection::setBackend(const QString& backend) {
    if (settings() && backend != backend_ && backends_.indexOf(backend) >= 0) {
        // Read by the controller at every line it translates.
        settings()->setValue(kBackend, backend);
    }
}

void TranslationSection::pickTarget(const QString& code) {
    // Compared with the stored code rather than shownTarget_, since the option shown may only be
    // serving the stored one.
    if (!settings() || targets_.indexOf(code) < 0 || code == settings()->string(kTarget)) {
        return;
    }
    settings()->setValue(kTarget, code);
    // Comes after the write, so that the engine applies the new target and not the previous one.
    engine()->applyAiSettings();
}

void TranslationSection::showBackends() {
    backends_.setChoices({
        {storedName(TranslationBackend::onDevice),
         QStringLiteral("本机翻译（Apertium，离线） / On-device translation (Apertium, offline)")},
        // A short key of the interface's texts, already in the interface language.
        {storedName(TranslationBackend::languageModel), L10n::key(QStringLiteral("backend_ai")),
         true},
    });
}

void TranslationSection::attached() {
    showBackends();
    // Passing the stored text through the enum and back makes backend_ one of the names
    // storedName() gives, which is what the rows are keyed by and indexOf() looks for.
    backend_ = storedName(translationBackend(settings()->string(kBackend)));
    connect(&LanguageCatalog::shared(), &LanguageCatalog::published, this,
            &TranslationSection::showTargets);
    showTargets();
}

void TranslationSection::settingChanged(const QString& key) {
    if (key == kBackend) {
        backend_ = storedName(translationBackend(settings()->string(kBackend)));
        showTargets();
    } else if (key == kTarget || key == kProvider) {
        showTargets();
    }
}

void TranslationSection::retranslate() {
    // The language model's row holds text already resolved to one language, so the rows are built
    // anew rather than only translated again. The same holds for the target names.
    showBackends();
    backends_.retranslate();
    showTargets();
}

// Needs settings(), so the section must have its engine. The stored target is added to the
// backend's list first and matched against that same list afterwards; matching against the bare
// list could leave a stored target without an option.
void TranslationSection::showTargets() {
    const QString target = settings()->string(kTarget, QStringLiteral("zh-Hans"));
    const QList<LanguageCatalog::Entry> entries = LanguageCatalog::includingCode(
        target, LanguageCatalog::shared().translationTargets(translationBackend(backend_),
                                                             settings()->string(kProvider)));
    std::vector<Choice> choices;
    for (const LanguageCatalog::Entry& entry : entries) {
        choices.push_back({entry.code, LanguageCatalog::displayName(entry.code), true, entry.code});
    }
    targets_.setChoices(std::move(choices));
    shownTarget_ = LanguageCatalog::matchSupported(target, entries);
    // Sent last, when rows and shownTarget_ agree, because the page reads both on this signal.
    emit stateChanged();
}

} // namespace corvela
