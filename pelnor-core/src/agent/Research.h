#pragma once

#include "agent/AgentAnswer.h"
#include "agent/AgentRequest.h"
#include "agent/Library.h"
#include "agent/Model.h"
#include "runtime/Future.h"

#include <memory>

namespace pelnor::agent {

// The research agent: answers one question over the library step by step. In each of at most
// 6 steps the model gets the project context built so far and replies with one JSON object
// that asks for searches, reads or transcripts, or gives the answer with its sources.
//
// The run is a task of the shared runtime; it holds the model and the library until it ends.
// Its steps are strictly one after another; the library's blocking calls go to the blocking
// pool, and progress reports come from the run's thread. Fails only with the failure of a
// model step, as it is, or Internal "the model returned nothing" for an empty reply.
[[nodiscard]] Future<AgentAnswer> research(std::shared_ptr<Model> model,
                                           std::shared_ptr<Library> library, AgentRequest request);

} // namespace pelnor::agent
