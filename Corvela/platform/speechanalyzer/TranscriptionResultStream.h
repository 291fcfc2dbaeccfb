#pragma once

#include "platform/speechanalyzer/TranscriptionResult.h"
#include "runtime/AsyncQueue.h"

#include <QString>

namespace corvela {

// A transcriber's results, with one consumer. The analyzer yields results and then ends the
// stream, either normally (finish) or with the description of what went wrong (fail); next()
// gives the failure's description once every earlier result was read.
using TranscriptionResultStream = pelnor::AsyncQueue<TranscriptionResult, QString>;

} // namespace corvela
