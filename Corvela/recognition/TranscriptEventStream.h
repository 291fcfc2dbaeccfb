#pragma once

#include "recognition/TranscriptEvent.h"
#include "runtime/AsyncQueue.h"

namespace corvela {

// A recognizer's event stream: the producer yields events from any thread and finishes the
// stream; the consumer awaits next() (from a Qt coroutine through awaitCore), which gives
// the next event, or none once the stream is finished and every earlier event was read.
using TranscriptEventStream = pelnor::AsyncQueue<TranscriptEvent>;

} // namespace corvela
