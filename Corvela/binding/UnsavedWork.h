#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace corvela {

// The open editors whose text is not saved, which a quit asks first. An editor adds itself
// with what tells whether it holds unsaved text and what asks its user; the quit goes on once
// no editor holds any, and is dropped when the user keeps editing. Main thread only.
class UnsavedWork {
public:
    struct Holder {
        QPointer<QObject> owner;
        std::function<bool()> unsaved;
        // Asks the user; `settled` runs once the text is discarded, never when the user keeps
        // editing.
        std::function<void(std::function<void()> settled)> ask;
    };

    static void add(Holder holder);
    static void remove(const QObject* owner);
    // Runs `quit` at once when no editor holds unsaved text; otherwise asks the first that
    // does, and tries again once its user settled it.
    static void quitWhenSettled(std::function<void()> quit);

private:
    static std::vector<Holder>& holders();
};

} // namespace corvela
