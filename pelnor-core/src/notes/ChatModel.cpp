/*
 * Gives models that cannot stream a chat_streamed() built on chat(): the sink gets a successful
 * reply whole before the promise is set, and a failure goes to the promise alone.
 */
#include "notes/ChatModel.h"

namespace pelnor {

Future<std::string> ChatModel::chat_streamed(std::string system, std::string user,
                                             double timeoutSecs, std::shared_ptr<TextSink> sink) {
    Promise<std::string> promise;
    chat(std::move(system), std::move(user), timeoutSecs)
        .then([promise, sink = std::move(sink)](const CoreResult<std::string>& reply) {
            if (reply && sink) {
                sink->on_text(*reply);
            }
            promise.set(reply);
        });
    return promise.future();
}

} // namespace pelnor
