/*
 * Runs chat requests on the on-device model, a limited number at a time. chat() starts the
 * coroutine respond() and returns a future at once. respond() turns away requests that cannot work
 * before it waits at the gate, then runs the blocking model call on another thread, retrying while
 * the model is busy. Once a slot is held, each way out of the loop gives it back before setting
 * the answer. Errors of the model reach the caller only through mapError().
 */
#include "platform/ondevice/OnDeviceChatBackend.h"

#include "runtime/Runtime.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <format>

namespace corvela {
namespace {

using pelnor::BackendError;

const char* kTooLong = "内容太长，本机模型（4K 上下文）处理不了，这一步需要 API / too long for the "
                       "on-device model";
const char* kGuardrail = "本机模型的安全策略拒绝了这段内容 / guardrail: may contain unsafe content";

// Characters as the user counts them: UTF-8 lead bytes.
std::size_t characters(const std::string& text) {
    // Continuation bytes look like 10xxxxxx and are skipped. "é" is C3 A9: C3 masked gives C0 and
    // counts, A9 gives 80 and does not, so the result is 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string lower(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which UTF-8
    // bytes would be in a signed char.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    // Goes through QString so that Unicode spaces, such as the wide space of Chinese text, are
    // removed as well.
    return QString::fromStdString(text).trimmed().toStdString();
}

const char* kindName(BackendError::Kind kind) {
    switch (kind) {
    case BackendError::Kind::Refused:
        return "Refused";
    case BackendError::Kind::Unavailable:
        return "Unavailable";
    case BackendError::Kind::Busy:
        return "Busy";
    case BackendError::Kind::Other:
        break;
    }
    return "Other";
}

const char* kindName(OnDeviceError::Kind kind) {
    switch (kind) {
    case OnDeviceError::Kind::ContextExceeded:
        return "contextExceeded";
    case OnDeviceError::Kind::Busy:
        return "busy";
    case OnDeviceError::Kind::Other:
        break;
    }
    return "other";
}

double secondsSince(pelnor::Clock& clock, std::chrono::system_clock::time_point start) {
    return std::chrono::duration<double>(clock.wall() - start).count();
}

// Answers through `answer`, which it always sets.
pelnor::Task<void> respond(std::shared_ptr<OnDeviceModel> model, std::shared_ptr<AsyncGate> gate,
                           std::shared_ptr<pelnor::Clock> clock, pelnor::LogSink log,
                           std::string system, std::string user, std::uint8_t priority,
                           pelnor::Promise<std::string, BackendError> answer) {
    // Checked before the gate, so a request that fails here never takes a slot and must not
    // release one.
    const auto availability = OnDeviceChatBackend::availability(*model);
    if (!availability.ok) {
        answer.set(std::unexpected(BackendError::unavailable(availability.reason.toStdString())));
        co_return;
    }
    const std::size_t inputCharacters = characters(system) + characters(user);
    if (inputCharacters > OnDeviceChatBackend::kMaxCharacters) {
        answer.set(std::unexpected(BackendError::unavailable(kTooLong)));
        co_return;
    }
    // Completes only once a slot is held.
    (void)co_await gate->acquire(priority == 0);
    // Taken after the wait at the gate: the logged seconds leave out queueing but include retries
    // and the pauses between them.
    const auto start = clock->wall();
    for (int retries = 0;; ++retries) {
        // The lambda owns copies of its inputs, and `system` and `user` stay usable for the next
        // attempt.
        auto attempt = co_await pelnor::spawn_blocking([model, system, user] {
            return model->respond(system, user, OnDeviceChatBackend::kMaxAnswerTokens);
        });
        // A worker job that itself failed is folded into an error of kind Other, so one path below
        // handles both; that kind is not retried.
        const auto result = attempt ? *attempt
                                    : std::expected<std::string, OnDeviceError>(
                                          std::unexpect, OnDeviceError{OnDeviceError::Kind::Other,
                                                                       attempt.error().message()});
        if (result) {
            const std::string text = trimmed(*result);
            // Counts answered requests only, not attempts or failures.
            ++OnDeviceChatBackend::callCount;
            log(pelnor::LogLevel::Info,
                std::format("[fm] ok p{} {:.1f}s in={}ch out={}ch task={}", priority,
                            secondsSince(*clock, start), inputCharacters, characters(text),
                            OnDeviceChatBackend::taskKind(system)));
            gate->release();
            answer.set(text);
            co_return;
        }
        const BackendError mapped = OnDeviceChatBackend::mapError(result.error());
        // At most three attempts: a busy model is tried again after 400 ms and then after 800 ms,
        // and a third busy result is final. The slot stays held during the pauses.
        if (mapped.kind() == BackendError::Kind::Busy && retries < 2) {
            log(pelnor::LogLevel::Warn,
                std::format("[fm] busy, retry {}: {}", retries + 1, result.error().description));
            (void)co_await clock->sleep(std::chrono::milliseconds(400) * (retries + 1));
            continue;
        }
        log(pelnor::LogLevel::Warn,
            std::format("[fm] FAILED after {:.1f}s: {}({}) | raw: {}({})",
                        secondsSince(*clock, start), kindName(mapped.kind()), mapped.message(),
                        kindName(result.error().kind), result.error().description));
        gate->release();
        answer.set(std::unexpected(mapped));
        co_return;
    }
}

} // namespace

OnDeviceChatBackend::OnDeviceChatBackend(std::shared_ptr<OnDeviceModel> model,
                                         std::shared_ptr<AsyncGate> gate,
                                         std::shared_ptr<pelnor::Clock> clock, pelnor::LogSink log)
    : model_(std::move(model)), gate_(std::move(gate)), clock_(std::move(clock)),
      log_(std::move(log)) {}

std::shared_ptr<AsyncGate> OnDeviceChatBackend::sharedGate() {
    // One gate with two slots for the whole process, made on first use; backends that are given it
    // share the limit.
    static const auto gate = std::make_shared<AsyncGate>(2);
    return gate;
}

pelnor::Future<std::string, BackendError>
OnDeviceChatBackend::chat(std::string system, std::string user, std::uint8_t priority) {
    pelnor::Promise<std::string, BackendError> answer;
    // The coroutine and the continuation each get a copy of the promise, so the future is answered
    // even when the coroutine ends early with an error.
    pelnor::spawn(
        respond(model_, gate_, clock_, log_, std::move(system), std::move(user), priority, answer))
        .then([answer](const pelnor::CoreResult<void>& done) {
            if (!done) { // the body failed unexpectedly; an answer it set stays
                answer.set(std::unexpected(BackendError::other(done.error().message())));
            }
        });
    return answer.future();
}

std::string OnDeviceChatBackend::name() {
    return "本机模型 / On-device model";
}

OnDeviceChatBackend::Availability OnDeviceChatBackend::availability(OnDeviceModel& model) {
    switch (model.state()) {
    case OnDeviceModel::State::Available:
        return {true, {}};
    case OnDeviceModel::State::NotInstalled:
        return {false, QStringLiteral("没有安装本机模型 / no on-device model installed")};
    case OnDeviceModel::State::Unavailable:
        break;
    }
    return {false, QStringLiteral("本机模型不可用 / on-device model unavailable")};
}

// A model file that failed to load still counts as eligible; only a missing one does not.
bool OnDeviceChatBackend::deviceEligible(OnDeviceModel& model) {
    return model.state() != OnDeviceModel::State::NotInstalled;
}

// The kind chosen here decides what respond() does next: only Busy leads to a retry. A prompt that
// is too long becomes Unavailable, since repeating it cannot help.
BackendError OnDeviceChatBackend::mapError(const OnDeviceError& error) {
    switch (error.kind) {
    case OnDeviceError::Kind::ContextExceeded:
        return BackendError::unavailable(
            "内容超出本机模型的上下文，这一步需要 API / exceeded on-device context window");
    case OnDeviceError::Kind::Busy:
        return BackendError::busy("本机模型忙，稍后重试 / busy");
    case OnDeviceError::Kind::Other:
        break;
    }
    // Among errors of kind Other, a refusal is recognised by its wording alone, in upper or lower
    // case: "Unsafe content" becomes Refused, other descriptions are passed on with a prefix.
    if (lower(error.description).contains("unsafe")) {
        return BackendError::refused(kGuardrail);
    }
    return BackendError::other("本机模型 / on-device model: " + error.description);
}

// Gives the log a short label for a request, guessed from phrases in the system prompt. The first
// match wins, so the order of the checks matters and a reworded prompt may change its label.
std::string OnDeviceChatBackend::taskKind(const std::string& system) {
    const std::string text = lower(system);
    const struct {
        const char* needle;
        const char* kind;
    } contains[] = {
        {"translat", "translate"},
        {"minutes for one part", "notes-segment"},
        {"minutes of a meeting, part by part", "notes-keypoints"},
        {"short meeting notes", "notes-final"},
        {"running meeting minutes", "notes-segment"},
        {"key points so far", "notes-keypoints"},
        {"complete meeting transcript", "notes-final"},
    };
    for (const auto& rule : contains) {
        if (text.contains(rule.needle)) {
            return rule.kind;
        }
    }
    if (text.starts_with("classify the text")) {
        return "qa-check";
    }
    // Must precede the check for "answer": "Extract each question and its answer" is qa-extract,
    // though it holds both words.
    if (text.contains("extract") && text.contains("question")) {
        return "qa-extract";
    }
    if (text.contains("answer")) {
        return "qa-answer";
    }
    if (text.contains("title")) {
        return "title";
    }
    // With no match the label is the start of the prompt in its own spelling, cut to 24 UTF-16
    // units, so that no character's bytes are split as a cut of the UTF-8 string could do.
    std::string head = QString::fromStdString(system).left(24).toStdString();
    // Line breaks become spaces to keep the log entry on one line.
    std::ranges::replace(head, '\n', ' ');
    return head;
}

} // namespace corvela
