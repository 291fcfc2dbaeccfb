/*
 * Works out the switch's state from the inputs alone; help joins the other answers into one
 * tooltip, with a block reported before a matching language.
 */
#include "captions/screens/TranslationToggle.h"

#include "languages/L10n.h"

namespace corvela {

bool TranslationToggle::blocked(const Inputs& in) {
    // Demo mode is tested first, so neither paused recognition nor a missing backend blocks it.
    if (in.demo) {
        return false;
    }
    if (!in.asrEnabled) {
        return true;
    }
    return in.modelBackend ? !in.aiAvailable : !in.onDeviceUsable;
}

// Does not check that anything is blocked, nor look at demo mode; help asks blocked first.
QString TranslationToggle::blockedReason(const Inputs& in) {
    if (!in.asrEnabled) {
        return L10n::text(QStringLiteral("识别已暂停 / recognition paused"));
    }
    return in.modelBackend ? in.aiUnavailableReason : in.onDeviceUnusableReason;
}

bool TranslationToggle::sameLanguage(const QString& recognition, const QString& target) {
    // "en-US" gives "en", which the target "en" starts with. Empty parts are dropped, so an empty
    // language leaves no pieces and never matches.
    const QStringList pieces = recognition.split(u'-', Qt::SkipEmptyParts);
    return !pieces.isEmpty() && target.startsWith(pieces.front());
}

QString TranslationToggle::help(const Inputs& in, bool sameLanguage) {
    if (blocked(in)) {
        return L10n::text(QStringLiteral("翻译不可用 / translation unavailable: ")) +
               blockedReason(in);
    }
    if (sameLanguage) {
        return L10n::text(
            QStringLiteral("源语言和目标语言相同，无需翻译 / same language, nothing to translate"));
    }
    return L10n::text(QStringLiteral("翻译开关 / Translate captions"));
}

} // namespace corvela
