#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace corvela {

class UrlOpener;

// What a link in shown Markdown may do. Markdown shown here comes from language models,
// Teams messages and files of the knowledge base, so a link is followed only when it is a
// moment of a meeting or a kind the desktop opens without running anything.
class MarkdownLink {
public:
    enum class Kind {
        TimeLink, // pelnor://t/<Unix seconds>: a moment of a meeting
        External, // http, https or mailto: handed to the desktop
        Refused,  // anything else, and targets with control characters or spaces
    };

    // The target as written in the Markdown; control characters make it Refused.
    [[nodiscard]] static Kind classify(const QString& target);

    // The moment of a time link in Unix seconds; none for any other target.
    [[nodiscard]] static std::optional<double> timeLinkSeconds(const QString& target);

    // Follows a clicked `target` as its kind allows: a time link through `openTimeLink`, an
    // external one through the desktop (when there is one); a refused one does nothing.
    static void follow(const QString& target,
                       const std::function<void(const QString&)>& openTimeLink, UrlOpener* desktop);
};

} // namespace corvela
