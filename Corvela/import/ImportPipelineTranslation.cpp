/*
 * Picks the recognized lines that need translating and fills in their translations, with the model
 * in small windows of parallel requests or with the on-device translator one line at a time.
 * needsTranslation() chooses the lines; translateLines() keeps their indexes, writes accepted
 * answers into lines_ and counts the lines dealt with in translated_. Both ways give up after a
 * run of failures and leave the remaining lines as they are. translateLines() gives false when the
 * import was cancelled or the pipeline is gone, and true otherwise, even if nothing was
 * translated.
 */
#include "import/ImportPipeline.h"

#include "async/CoreAwait.h"
#include "languages/LanguageCatalog.h"
#include "languages/ModelOutputChecks.h"
#include "languages/ScriptTests.h"
#include "llm/LlmClient.h"

#include <QPointer>

namespace corvela {

namespace {

constexpr int kContext = 3;
constexpr int kModelGiveUp = 8;
constexpr int kOnDeviceGiveUp = 3;
constexpr double kTimeoutSecs = 30;

// Hands the line's answer on to `answered`, which a cancel may have settled first.
QCoro::Task<> answerInto(QCoro::Task<Translator::Result> line,
                         pelnor::Promise<QString, TranslationError> answered) {
    answered.set(co_await std::move(line));
}

} // namespace

bool ImportPipeline::needsTranslation(const QString& text, const QString& target, bool detected,
                                      bool modelBackend) {
    // With a fixed recognition language the text is not looked at: every line counts as needing
    // translation.
    if (!detected) {
        return true;
    }
    // Targets are matched by prefix, so "zh-Hant" and "zh-CN" both take this branch.
    if (target.startsWith(QStringLiteral("zh"))) {
        // Written Cantonese looks Chinese but is no Mandarin text; only the model turns it.
        if (modelBackend && LanguageCatalog::isMandarin(target) &&
            LanguageCatalog::looksCantonese(text)) {
            return true;
        }
        return !ScriptTests::looksChinese(text);
    }
    // Kana is what marks a line as Japanese here, so a line of kanji alone is still sent.
    if (target.startsWith(QStringLiteral("ja"))) {
        return !ScriptTests::containsKana(text);
    }
    if (target.startsWith(QStringLiteral("ko"))) {
        return !ScriptTests::containsHangul(text);
    }
    if (target.startsWith(QStringLiteral("en"))) {
        return !ScriptTests::looksEnglish(text);
    }
    // Other targets have no script test, so their lines are sent even when they are already in
    // that language.
    return true;
}

// The parameters are taken by value so that they live in the coroutine's frame across each
// co_await.
QCoro::Task<bool> ImportPipeline::translateLines(Config config, QString target, QString provider,
                                                 std::shared_ptr<CancellationToken> cancel) {
    const bool model = config.translation == Translation::ai;
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (needsTranslation(lines_[i].text, target, config.language.isEmpty(), model)) {
            chosen.push_back(i);
        }
    }
    // Set before the early returns, so that the counts of an earlier run do not stay on show when
    // nothing is translated.
    toTranslate_ = static_cast<int>(chosen.size());
    translated_ = 0;
    emit changed();
    if (chosen.empty() || config.translation == Translation::off) {
        co_return true;
    }
    // The pipeline may be destroyed while this coroutine is suspended, so `self` is tested after a
    // wait before a member is touched again.
    QPointer<ImportPipeline> self(this);
    if (model) {
        const auto engine = engine_.lock();
        const auto llm = engine ? engine->makeLlmClient(provider, kTimeoutSecs) : nullptr;
        if (!llm || !llm->available()) {
            update(statusLine_,
                   Wording::of(QStringLiteral(
                       "AI 引擎不可用，跳过翻译 / AI engine unavailable, translation skipped")));
            co_return true;
        }
        const std::string name = LanguageCatalog::modelLanguageName(target).toStdString();
        // Three lines are in flight at a time with the API, otherwise one: seven chosen lines go
        // out as 3, 3 and 1.
        const std::size_t window = llm->api_available() ? 3 : 1;
        int streak = 0;
        for (std::size_t from = 0; from < chosen.size(); from += window) {
            if (cancel->isCancelled()) {
                co_return false;
            }
            const std::size_t to = std::min(from + window, chosen.size());
            std::vector<std::pair<std::size_t, pelnor::Future<pelnor::TranslationResult>>> requests;
            for (std::size_t k = from; k < to; ++k) {
                const std::size_t i = chosen[k];
                std::vector<std::string> context;
                for (std::size_t j = i >= kContext ? i - kContext : 0; j < i; ++j) {
                    context.push_back(lines_[j].text.toStdString());
                }
                requests.emplace_back(
                    i, llm->translate(lines_[i].text.toStdString(), std::move(context), name, {}));
            }
            // Answers are gathered in a local, since lines_ may be touched only after the pipeline
            // is known to have outlived the last wait.
            std::vector<std::pair<std::size_t, std::optional<QString>>> answers;
            for (auto& [index, request] : requests) {
                const auto answer = co_await awaitCore(request);
                answers.emplace_back(index, answer ? std::optional<QString>(QString::fromStdString(
                                                         answer->translation))
                                                   : std::nullopt);
            }
            if (!self) {
                co_return false;
            }
            for (const auto& [index, answer] : answers) {
                Line& line = lines_[index];
                if (answer && !answer->isEmpty() &&
                    ModelOutputChecks::isUsableTranslation(*answer, line.text, target)) {
                    line.translation = *answer;
                    streak = 0;
                } else {
                    // A failed, empty or unusable answer leaves the line's translation as it was;
                    // one usable answer ends the streak.
                    ++streak;
                }
                ++translated_;
            }
            emit changed();
            // Tested once per window, so with windows of three an unbroken run of failures stops
            // after the ninth line, with windows of one after the eighth.
            if (streak >= kModelGiveUp) {
                update(statusLine_, Wording::of(QStringLiteral(
                                        "翻译连续失败，其余行保留原文 / translation keeps failing; "
                                        "the rest stays untranslated")));
                log(pelnor::LogLevel::Warn,
                    QStringLiteral("[import] translation aborted after repeated failures"));
                co_return true;
            }
        }
        co_return true;
    }

    onDeviceTranslator_->prepare(config.language, target);
    if (!onDeviceTranslator_->hasConfiguration()) {
        co_return true;
    }
    int streak = 0;
    for (std::size_t i : chosen) {
        if (cancel->isCancelled()) {
            // The session goes with the import: its pipeline is killed rather than left to
            // answer a line nobody waits for.
            onDeviceTranslator_->end();
            co_return false;
        }
        // A cancel does not wait for the line's answer, nor for its time-out.
        const pelnor::Promise<QString, TranslationError> answered;
        (void)answerInto(onDeviceTranslator_->translate(lines_[i].text, {}), answered);
        Translator::Result result = std::unexpected(TranslationError::cancelled());
        {
            // The answer and a cancel settle the same promise, and the first of them ends the
            // wait. The block drops the registration as soon as the wait is over.
            const CancellationToken::Registration onCancel(cancel, [answered] {
                answered.set(std::unexpected(TranslationError::cancelled()));
            });
            result = co_await awaitCore(answered.future());
        }
        if (!self) {
            co_return false;
        }
        // Tested before the result is looked at, so that the error a cancel puts there is not
        // counted as a failure of the translator.
        if (cancel->isCancelled()) {
            onDeviceTranslator_->end();
            co_return false;
        }
        if (result) {
            // Unlike in the model's branch, an empty answer is no failure here: the line stays
            // without a translation and the streak ends.
            if (!result->isEmpty()) {
                lines_[i].translation = *result;
            }
            streak = 0;
        } else if (++streak >= kOnDeviceGiveUp) {
            update(
                statusLine_,
                Wording::pair(QStringLiteral("本机翻译（Apertium）不可用（%@），其余行保留原文"),
                              QStringLiteral("On-device translation (Apertium) unavailable (%@); "
                                             "the rest stays untranslated"),
                              {Wording::of(result.error().description())}));
            log(pelnor::LogLevel::Warn, QStringLiteral("[import] on-device translation aborted: ") +
                                            result.error().description());
            co_return true;
        }
        // Counts lines dealt with, not lines translated: the first two failures in a row are
        // counted too, while the third returns before this.
        ++translated_;
        emit changed();
    }
    co_return true;
}

} // namespace corvela
