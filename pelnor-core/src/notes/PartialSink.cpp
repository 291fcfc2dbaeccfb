/*
 * Both calls hold the engine's state mutex across the generation check and the change, so no other
 * holder of that mutex can switch the generation in between.
 */
#include "notes/PartialSink.h"

#include "notes/NotesEngine.h"

namespace pelnor {

void PartialSink::on_status(const std::string& text) {
    std::lock_guard lock(engine_->stateMutex_);
    auto& st = engine_->state_;
    if (st.generation != generation_) {
        return;
    }
    st.status = text;
    st.dirty = true;
}

void PartialSink::on_text(const std::string& delta) {
    std::lock_guard lock(engine_->stateMutex_);
    auto& st = engine_->state_;
    if (st.generation != generation_) {
        return;
    }
    st.partial += delta;
    st.dirty = true;
}

} // namespace pelnor
