/*
 * Rebuilds both language menus and their current choices from the engine's state and the settings.
 * The full source and target lists are made first, the chosen codes are matched against them, and
 * the models are filled last. Nothing here listens for changes, so the result is as old as the
 * last refresh.
 */
#include "languages/screens/LanguageChoices.h"

#include "languages/TranslationBackend.h"
#include "session/Engine.h"
#include "settings/Settings.h"

namespace corvela {

void LanguageChoices::refresh(Engine& engine) {
    const LanguageCatalog& catalog = LanguageCatalog::shared();
    const Services& services = engine.services();
    const Settings& settings = *services.settings;
    const QString language = engine.language();
    const QList<LanguageCatalog::Entry> sources = LanguageCatalog::includingCode(
        language, catalog.recognizerLanguages(engine.recognizerEngine()));
    const QString target =
        settings.string(QStringLiteral("targetLanguage"), QStringLiteral("zh-Hans"));
    const QList<LanguageCatalog::Entry> targetList = LanguageCatalog::includingCode(
        target, catalog.translationTargets(
                    translationBackend(settings.string(QStringLiteral("translationBackend"))),
                    settings.string(QStringLiteral("apiProvider"))));

    // Matched against the lists that already include the current codes, because a stored code may
    // be spelled differently from its menu entry.
    sourceCode_ = LanguageCatalog::matchSupported(language, sources);
    targetCode_ = LanguageCatalog::matchSupported(target, targetList);
    // Only the source list is split in two; the targets go into a single model.
    const LanguageCatalog::MenuSplit split = LanguageCatalog::splitForMenu(
        sources, language, services.preferredLanguages, LanguageCatalog::currentRegion());
    sourceMain_.setEntries(split.main);
    sourceMore_.setEntries(split.more);
    targets_.setEntries(targetList);
}

} // namespace corvela
