#pragma once

#include "runtime/TextSink.h"

#include <cstdint>
#include <memory>

namespace pelnor {

class NotesEngine;

// Streams the final notes into the engine's live document while they are written: text is
// appended to the engine's partial notes, a status replaces its progress text. Holds the
// engine by shared reference. Bound to the session it was made for: after a reset its calls
// change nothing, so that the old meeting's notes never show in the new one. Any thread.
class PartialSink final : public TextSink {
public:
    PartialSink(std::shared_ptr<NotesEngine> engine, std::uint64_t generation)
        : engine_(std::move(engine)), generation_(generation) {}

    void on_status(const std::string& text) override;
    void on_text(const std::string& delta) override;

private:
    std::shared_ptr<NotesEngine> engine_;
    std::uint64_t generation_;
};

} // namespace pelnor
