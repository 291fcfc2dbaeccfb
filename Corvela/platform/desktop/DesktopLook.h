#pragma once

#include <QColor>

#include <functional>
#include <optional>

namespace corvela {

// What the desktop says of its look: whether it prefers a dark or a light scheme, and the
// user's accent colour. Either may be unsaid. Main thread.
struct DesktopLookState {
    std::optional<bool> dark;
    std::optional<QColor> accent;

    bool operator==(const DesktopLookState&) const = default;
};

// The desktop's look as its settings name it, read when asked; `changed` is called (on the
// main thread) whenever the desktop changes it.
class DesktopLook {
public:
    virtual ~DesktopLook() = default;

    virtual DesktopLookState read() = 0;
    virtual void onChanged(std::function<void()> changed) = 0;
};

} // namespace corvela
