#pragma once

#include "platform/speechanalyzer/TranscriptionResult.h"
#include "runtime/Future.h"

#include <QString>

#include <deque>
#include <mutex>
#include <optional>

namespace corvela {

// A transcriber's results: unbounded, so the analyzer never waits, with one consumer. The
// analyzer yields results and then ends the stream, either normally (finish) or with the
// description of what went wrong (fail); whatever comes after the end is dropped. Any thread.
class TranscriptionResultStream {
public:
    void yield(TranscriptionResult result);
    void finish();
    void fail(QString description);

    // The next result; none once the stream ended normally and every earlier result was
    // read; the failure's description once it failed and every earlier result was read. At
    // most one next() may be pending at a time.
    [[nodiscard]] pelnor::Future<std::optional<TranscriptionResult>, QString> next();

    [[nodiscard]] bool ended() const;

private:
    using Next = std::expected<std::optional<TranscriptionResult>, QString>;
    void end(Next last);

    mutable std::mutex mutex_;
    std::deque<TranscriptionResult> queue_;
    std::optional<Next> end_;
    std::optional<pelnor::Promise<std::optional<TranscriptionResult>, QString>> waiting_;
};

} // namespace corvela
