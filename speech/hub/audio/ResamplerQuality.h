#pragma once

namespace pelnor::speech {

// How carefully sample rates are converted: fast, balanced (the default) or best. Higher
// qualities use longer interpolation filters.
enum class ResamplerQuality { fast, balanced, best };

} // namespace pelnor::speech
