#pragma once

#include "languages/Wording.h"
#include "runtime/CoreError.h"
#include "settings/ApiError.h"

#include <QString>

namespace corvela {

// The one text the application shows for an error, whatever its kind: including this header
// gives every overload. A core error shows its message alone, whatever its case (a network
// error of the core says what failed in its own words); a request that got no answer shows
// "连不上服务器 / cannot connect" or "超时 / timeout", else its description (ApiError.h).
// A message that is a bilingual literal is worded in the interface language.
[[nodiscard]] QString errorMessage(const pelnor::CoreError& error);
// The same message as what it means, for a view that shows it later and words it then.
[[nodiscard]] Wording errorWording(const pelnor::CoreError& error);

} // namespace corvela
