#pragma once

#include <QString>

#include <vector>

namespace corvela {

// Lines of a record document that several writers share.
class RecordDocument {
public:
    // One passage an answer cites.
    struct Source {
        QString project;
        QString file;
        QString heading;
    };

    // The italic footer under an answer: a time link "[HH:mm:ss](pelnor://t/<seconds>)" when
    // `askedAt` (Unix seconds) is above 0, and "来源 / Sources: [1] …" when there are
    // sources, joined with " · " between "*" and "*"; empty when there is neither. Local time.
    [[nodiscard]] static QString answerFooter(const std::vector<Source>& sources, double askedAt);
};

} // namespace corvela
