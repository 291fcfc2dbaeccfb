/*
 * Finds out which language pairs a command can translate by running it with "-l" and parsing what
 * it prints, then picks one mode for a request. Both availability() and supportedLanguages() go
 * through pairs(), which starts the command anew for each call, so no list is kept and a newly
 * installed pair is seen at the next question. The choice itself lies in modeFor(), which works on
 * the parsed list alone. Making a session runs no such check.
 */
#include "platform/translation/ApertiumTranslation.h"

#include "platform/translation/ApertiumSession.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unicode/locid.h>

namespace corvela {
namespace {

// "eng" -> "en", "eng_US" -> "en-US"; ICU maps the three-letter codes to their short form.
QString identifierOf(const QString& apertiumCode) {
    UErrorCode status = U_ZERO_ERROR;
    // A language tag separates its parts with hyphens. The copy is needed because replace()
    // changes the string it is called on.
    const std::string tag = QString(apertiumCode).replace(u'_', u'-').toStdString();
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    // A code that parses but names no language counts as a failure too; parseModes() drops a pair
    // when either side comes back empty.
    if (U_FAILURE(status) || std::string_view(locale.getLanguage()).empty()) {
        return {};
    }
    const std::string canonical = locale.toLanguageTag<std::string>(status);
    return U_FAILURE(status) ? QString() : QString::fromStdString(canonical);
}

// Cuts the region off, "en-US" to "en", so that regional variants compare as one language.
QString languageOf(const QString& identifier) {
    return identifier.section(u'-', 0, 0).toLower();
}

} // namespace

QString availabilityName(OnDeviceTranslation::Availability availability) {
    switch (availability) {
    case OnDeviceTranslation::Availability::Installed:
        return QStringLiteral("installed");
    case OnDeviceTranslation::Availability::Supported:
        return QStringLiteral("supported");
    case OnDeviceTranslation::Availability::Unsupported:
        // Leaves the switch for the shared return below, which also gives a value outside the
        // enumerators a name.
        break;
    }
    return QStringLiteral("unsupported");
}

ApertiumTranslation::ApertiumTranslation(QString program) : program_(std::move(program)) {}

QList<ApertiumTranslation::Pair> ApertiumTranslation::parseModes(const QString& listing) {
    static const QRegularExpression mode(
        QStringLiteral("^([a-z]{2,3}(?:_[A-Za-z]+)?)-([a-z]{2,3}(?:_[A-Za-z]+)?)$"));
    QList<Pair> pairs;
    for (const QString& raw : listing.split(u'\n')) {
        // Trimming takes off a carriage return or padding that would keep the anchored pattern
        // from matching.
        const QString line = raw.trimmed();
        const auto match = mode.match(line);
        if (!match.hasMatch()) {
            continue; // other modes, such as analysers ("eng-morph"), translate nothing
        }
        // The mode keeps its listed spelling while the languages are converted: "spa-eng_US"
        // becomes source "es" and target "en-US".
        Pair pair{line, identifierOf(match.captured(1)), identifierOf(match.captured(2))};
        if (!pair.source.isEmpty() && !pair.target.isEmpty()) {
            pairs.append(pair);
        }
    }
    return pairs;
}

QCoro::Task<QList<ApertiumTranslation::Pair>> ApertiumTranslation::pairs(QString program) {
    // A missing program would only show as a time-out of the wait below.
    if (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isExecutable()) {
        co_return QList<Pair>{};
    }
    // The process lives in the coroutine's frame, so it stays alive while the wait below is
    // suspended.
    QProcess process;
    process.start(program, {QStringLiteral("-l")});
    co_await qCoro(process).waitForFinished(10'000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        co_return QList<Pair>{};
    }
    co_return parseModes(QString::fromUtf8(process.readAllStandardOutput()));
}

// Filters by language without regard to region, then ranks by the target's region. With "spa-eng"
// and "spa-eng_US" listed, target "en-US" picks "spa-eng_US" by exact match, while "en-GB" matches
// neither exactly and falls back to "spa-eng".
QString ApertiumTranslation::modeFor(const QList<Pair>& pairs, const std::optional<QString>& source,
                                     const QString& target) {
    const QString targetLanguage = languageOf(target);
    QList<Pair> matching;
    QStringList sources;
    for (const Pair& pair : pairs) {
        if ((source && languageOf(pair.source) != languageOf(*source)) ||
            languageOf(pair.target) != targetLanguage) {
            continue;
        }
        matching.append(pair);
        if (!sources.contains(languageOf(pair.source))) {
            sources << languageOf(pair.source);
        }
    }
    // Apertium detects nothing: without a source, the only installed source language is it.
    if (matching.isEmpty() || sources.size() != 1) {
        // With "spa-eng" and "fra-eng" listed, target "en" and no source leave two candidate
        // languages, so no mode is chosen.
        return {};
    }
    for (const Pair& pair : matching) {
        if (pair.target.compare(target, Qt::CaseInsensitive) == 0) {
            return pair.mode;
        }
    }
    // The plain pair ("spa-eng") before a regional variant ("spa-eng_US").
    for (const Pair& pair : matching) {
        if (!pair.target.contains(u'-')) {
            return pair.mode;
        }
    }
    // Only other regional variants are left here, so the order of the listing decides.
    return matching.front().mode;
}

QCoro::Task<OnDeviceTranslation::Availability> ApertiumTranslation::availability(QString source,
                                                                                 QString target) {
    const QList<Pair> installed = co_await pairs(program_);
    co_return modeFor(installed, source, target).isEmpty() ? Availability::Unsupported
                                                           : Availability::Installed;
}

QCoro::Task<QStringList> ApertiumTranslation::supportedLanguages() {
    QStringList languages;
    const QList<Pair> installed = co_await pairs(program_);
    // Keeps the order of first appearance, source before target. Identifiers are compared whole,
    // so "en" and "en-US" are separate entries.
    for (const Pair& pair : installed) {
        for (const QString& language : {pair.source, pair.target}) {
            if (!languages.contains(language)) {
                languages << language;
            }
        }
    }
    co_return languages;
}

std::shared_ptr<OnDeviceTranslationSession>
ApertiumTranslation::makeSession(std::optional<QString> source, QString target) {
    return std::make_shared<ApertiumSession>(program_, std::move(source), std::move(target));
}

} // namespace corvela
