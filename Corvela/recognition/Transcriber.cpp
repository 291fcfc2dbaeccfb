/*
 * Supplies the default clip recognition, which ignores its samples and answers none.
 */
#include "recognition/Transcriber.h"

namespace corvela {

QCoro::Task<std::optional<QString>> Transcriber::transcribe(std::vector<float>) {
    co_return std::nullopt;
}

} // namespace corvela
