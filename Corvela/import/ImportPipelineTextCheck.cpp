/*
 * Lets a language model correct the recognized lines before they are translated or saved.
 * checkText() walks through lines_ in small windows, sends the requests of a window together,
 * waits for all of them and then merges the plausible answers into the text. A long series of
 * unanswered requests ends the check early, and the lines not corrected stay as recognized.
 */
#include "import/ImportPipeline.h"

#include "async/CoreAwait.h"
#include "languages/ModelOutputChecks.h"
#include "languages/OnDeviceProvider.h"
#include "llm/LlmClient.h"
#include "recognition/CaptionFix.h"
#include "settings/Settings.h"

#include <QPointer>

namespace corvela {

namespace {

constexpr int kWindow = 3;
constexpr int kContext = 10;
// Counted in lines, so at least three windows pass before the check gives up.
constexpr int kGiveUpStreak = 9;
constexpr double kTimeoutSecs = 30;

std::vector<std::string> utf8(const QStringList& texts) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) {
        out.push_back(text.toStdString());
    }
    return out;
}

} // namespace

// Returns the number of changed lines, or no value if cancelled or if the pipeline is gone. A
// check that cannot run returns 0, so that run() goes on with the text as it is.
QCoro::Task<std::optional<int>>
ImportPipeline::checkText(QList<Vocabulary::Entry> vocabulary,
                          std::shared_ptr<CancellationToken> cancel) {
    const QVariant switched = services_.settings.value(QStringLiteral("captionCorrection"));
    // Only a stored boolean false switches the check off; a missing value or one of another type
    // leaves it on.
    if ((switched.typeId() == QMetaType::Bool && !switched.toBool()) || lines_.empty()) {
        co_return 0;
    }
    const auto engine = engine_.lock();
    if (!engine) {
        co_return 0;
    }
    const auto llm = engine->makeLlmClient(
        services_.settings.string(QStringLiteral("apiProvider"), kOnDeviceProvider), kTimeoutSecs);
    if (!llm || !llm->api_available()) {
        co_return 0;
    }
    const std::vector<std::string> glossary =
        utf8(ModelOutputChecks::vocabularyPromptLines(vocabulary));
    QPointer<ImportPipeline> self(this);
    // Taken once, so lines_ must keep its size and order while the check waits; the indexes stored
    // with the requests depend on it.
    const int count = static_cast<int>(lines_.size());
    int changedLines = 0;
    int streak = 0;
    for (int from = 0; from < count; from += kWindow) {
        if (cancel->isCancelled()) {
            co_return std::nullopt;
        }
        // Eight lines make the windows 0 to 2, 3 to 5 and 6 to 7.
        const int to = std::min(from + kWindow, count);
        // The window's requests run together; each is handed the texts as they are now.
        std::vector<std::pair<int, pelnor::Future<std::string>>> requests;
        for (int i = from; i < to; ++i) {
            QStringList context;
            for (int j = std::max(0, i - kContext); j < i; ++j) {
                context << lines_[static_cast<std::size_t>(j)].text;
            }
            requests.emplace_back(
                i, llm->correct_caption(lines_[static_cast<std::size_t>(i)].text.toStdString(),
                                        utf8(context), glossary));
        }
        std::vector<std::pair<int, std::optional<QString>>> answers;
        // All answers are gathered in local storage first, so no member is touched until self has
        // been checked.
        for (auto& [index, request] : requests) {
            const auto answer = co_await awaitCore(request);
            answers.emplace_back(index,
                                 answer ? std::optional<QString>(QString::fromStdString(*answer))
                                        : std::nullopt);
        }
        if (!self) {
            co_return std::nullopt;
        }
        for (const auto& [index, answer] : answers) {
            if (!answer) {
                ++streak;
                continue;
            }
            // Any answer ends the series, even one rejected as implausible below, since it shows
            // that the model still responds.
            streak = 0;
            Line& line = lines_[static_cast<std::size_t>(index)];
            if (!ModelOutputChecks::isPlausibleCaptionFix(line.text, *answer)) {
                continue;
            }
            const QString merged = CaptionFix::merge(line.text, *answer);
            if (merged != line.text) {
                line.text = merged;
                ++changedLines;
            }
        }
        emit changed();
        // Tested after the whole window is merged, so answers that did arrive are not thrown away.
        if (streak >= kGiveUpStreak) {
            log(pelnor::LogLevel::Warn, QStringLiteral("[import] the model stopped answering; the "
                                                       "remaining lines stay as recognized"));
            break;
        }
        update(statusLine_, Wording::pair(QStringLiteral("AI 校对文字 %@/%@"),
                                          QStringLiteral("AI checking the text: %@ of %@"),
                                          {QString::number(to), QString::number(count)}));
    }
    // Clears the progress text after an early stop as well as after the last window.
    update(statusLine_, Wording());
    log(pelnor::LogLevel::Info,
        QStringLiteral("[import] model fixes: %1 of %2 line(s)").arg(changedLines).arg(count));
    co_return changedLines;
}

} // namespace corvela
