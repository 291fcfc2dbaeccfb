#pragma once

#include "runtime/TextSink.h"

#include <QString>

#include <functional>

namespace corvela {

// The status line of a project ask run: hands the research agent's step reports ("search|…",
// "read|…", "transcript|…", anything else such as "thinking") to `report` on the main thread,
// as they come; `statusLine` words one as a short line in the interface language when it is
// shown, so a switch of the language words it again. The core calls it from its
// own threads and never waits for the interface; lines may arrive after the run returned.
// The answer itself comes whole as the run's result, so streamed text is ignored.
class AskProgress final : public pelnor::TextSink {
public:
    explicit AskProgress(std::function<void(const QString&)> report) : report_(std::move(report)) {}

    // The line for one report: the kind before the first "|", the detail after it.
    [[nodiscard]] static QString statusLine(const QString& report);

    void on_status(const std::string& text) override;
    void on_text(const std::string&) override {}

private:
    std::function<void(const QString&)> report_;
};

} // namespace corvela
