#pragma once

namespace pelnor::speech {

// Where live audio comes from.
enum class AudioSource { microphone, system };

} // namespace pelnor::speech
