#include "captions/screens/CaptionRows.h"

#include "session/Engine.h"

namespace corvela {

Engine* CaptionRows::engine() const {
    return engine_;
}

void CaptionRows::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    follow(engine->captions());
    emit engineChanged();
}

void CaptionRows::follow(CaptionControl& captions) {
    if (captions_) {
        disconnect(captions_, nullptr, this, nullptr);
    }
    captions_ = &captions;
    reset(captions.displayedLines());
    connect(&captions, &CaptionControl::lineInserted, this,
            [this](int row, const CaptionLine& line) { insertAt(row, line); });
    connect(&captions, &CaptionControl::lineChanged, this,
            [this](int row, const CaptionLine& line) { changeAt(row, line); });
    connect(&captions, &CaptionControl::lineRemoved, this, [this](int row) { removeAt(row); });
    connect(&captions, &CaptionControl::lineMoved, this,
            [this](int from, int to) { moveUp(from, to); });
}

QHash<int, QByteArray> CaptionRows::roleNames() const {
    return {{LineIdRole, "lineId"},     {TextRole, "text"},           {OriginalRole, "original"},
            {IsStatusRole, "isStatus"}, {IsPartialRole, "isPartial"}, {SpeakerRole, "speaker"}};
}

QVariant CaptionRows::roleData(const CaptionLine& line, int role) const {
    switch (role) {
    case LineIdRole:
        return line.id;
    case TextRole:
        return line.text;
    case OriginalRole:
        return line.original.value_or(QString());
    case IsStatusRole:
        return line.isStatus;
    case IsPartialRole:
        return line.id == 0 && !line.isStatus;
    case SpeakerRole:
        // -1: no speaker.
        return line.speaker.value_or(-1);
    default:
        return {};
    }
}

} // namespace corvela
