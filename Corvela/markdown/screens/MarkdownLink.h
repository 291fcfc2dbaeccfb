#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace corvela {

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
};

} // namespace corvela
