/*
 * Carries a caption from Qt strings to the core's client and its answer back. translate() converts
 * text, context and target to std::string and passes them with the shared client to a free
 * coroutine, which awaits the future and yields the translation as a QString or the core's error
 * wrapped in a TranslationError.
 */
#include "languages/LlmTranslator.h"

#include "async/CoreAwait.h"
#include "languages/CoreLlmTranslateClient.h"

#include <utility>

namespace corvela {
namespace {

// Takes everything by value, so the coroutine frame owns the client and the strings and a running
// translation does not depend on the LlmTranslator's lifetime.
QCoro::Task<Translator::Result> translateThrough(std::shared_ptr<LlmTranslateClient> client,
                                                 std::string text, std::vector<std::string> context,
                                                 std::string target) {
    // The vocabulary is the live queue's business; this translator sends no glossary.
    auto result = co_await awaitCore(
        client->translate(std::move(text), std::move(context), std::move(target), {}));
    if (!result) {
        co_return std::unexpected(TranslationError::fromCore(result.error()));
    }
    co_return QString::fromStdString(result->translation);
}

} // namespace

LlmTranslator::LlmTranslator(std::shared_ptr<LlmTranslateClient> client, QString target)
    : client_(std::move(client)), target_(std::move(target)) {}

LlmTranslator::LlmTranslator(std::shared_ptr<pelnor::LlmClient> client, QString target)
    : LlmTranslator(std::make_shared<CoreLlmTranslateClient>(std::move(client)),
                    std::move(target)) {}

QCoro::Task<Translator::Result> LlmTranslator::translate(QString text, QStringList context) {
    std::vector<std::string> lines;
    lines.reserve(context.size());
    for (const QString& line : context) {
        lines.push_back(line.toStdString());
    }
    return translateThrough(client_, text.toStdString(), std::move(lines), target_.toStdString());
}

} // namespace corvela
