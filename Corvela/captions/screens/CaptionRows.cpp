/*
 * Mirrors a caption controller's displayed lines as list rows and tells the views which roles to
 * read again. follow() takes a full copy first, then applies each line signal to the matching row.
 * A row's turn tag depends on its neighbours and on the speaker maps, so it is computed on each
 * read in data() and only announced as changed here. The picked state is likewise looked up by
 * line id on reading.
 */
#include "captions/screens/CaptionRows.h"

#include "captions/screens/SpeakerTurns.h"
#include "session/Engine.h"

#include <algorithm>
#include <utility>

namespace corvela {

Engine* CaptionRows::engine() const {
    return engine_;
}

void CaptionRows::setEngine(Engine* engine) {
    // The first engine stays: a second one or null is ignored, so the connections below are made
    // once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    follow(engine->captions());
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &CaptionRows::rewordStatusLines);
    emit engineChanged();
}

void CaptionRows::follow(CaptionControl& captions) {
    if (captions_) {
        // Drops every connection from the earlier controller, whose row numbers would otherwise be
        // applied to the new one's lines.
        disconnect(captions_, nullptr, this, nullptr);
    }
    captions_ = &captions;
    const CaptionModel& model = captions.captions();
    // The speaker maps are copied along with the lines, so the first checkSpeakers compares
    // against what the rows already show.
    speakers_ = {model.aliases, model.displayNumbers, model.speakerNames};
    reset(captions.displayedLines());
    connect(&captions, &CaptionControl::lineInserted, this,
            [this](int row, const CaptionLine& line) {
                insertAt(row, line);
                // The new row is read in full anyway; the row after it has a new predecessor.
                // Inserting at 3 announces row 4, and inserting at the end announces nothing.
                announceTags(row + 1, row + 1);
            });
    connect(&captions, &CaptionControl::lineChanged, this,
            [this](int row, const CaptionLine& line) {
                // Compared before changeAt overwrites the old line. A change of text alone leaves
                // the tags as they are.
                const bool speakerChanged =
                    rows()[static_cast<std::size_t>(row)].speaker != line.speaker;
                changeAt(row, line);
                if (speakerChanged) {
                    announceTags(row, row + 1);
                }
            });
    connect(&captions, &CaptionControl::lineRemoved, this, [this](int row) {
        removeAt(row);
        // After the removal `row` holds the line that followed, whose predecessor is now another
        // one.
        announceTags(row, row);
    });
    connect(&captions, &CaptionControl::lineMoved, this, [this](int from, int to) {
        moveUp(from, to);
        // Moving row 5 up to 2 shifts the old rows 2 to 4 down by one and gives row 6 a new
        // predecessor, so rows 2 to 6 are announced.
        announceTags(to, from + 1);
    });
    connect(&captions, &CaptionControl::captionsChanged, this, &CaptionRows::checkSpeakers);
}

// A status line's text is worded when it is read, so announcing the role is enough; the stored
// lines don't change.
void CaptionRows::rewordStatusLines() {
    for (int row = 0; row < count(); ++row) {
        if (rows()[static_cast<std::size_t>(row)].isStatus) {
            emit dataChanged(index(row), index(row), {TextRole});
        }
    }
}

void CaptionRows::announceTags(int first, int last) {
    first = std::max(first, 0);
    // With no rows `last` becomes -1, which the check below turns into no signal.
    last = std::min(last, count() - 1);
    if (first > last) {
        return;
    }
    emit dataChanged(index(first), index(last),
                     {StartsTurnRole, TagSlotRole, TagNumberRole, TagNameRole});
}

void CaptionRows::checkSpeakers() {
    const CaptionModel& model = captions_->captions();
    Speakers now{model.aliases, model.displayNumbers, model.speakerNames};
    // captionsChanged may come without any change to the speakers; the comparison spares the views
    // a refresh of every tag.
    if (now == speakers_) {
        return;
    }
    speakers_ = std::move(now);
    announceTags(0, count() - 1);
}

void CaptionRows::setPicked(const std::set<int>& ids) {
    if (ids == picked_) {
        return;
    }
    const std::set<int> before = std::exchange(picked_, ids);
    for (int row = 0; row < count(); ++row) {
        const int id = rows()[static_cast<std::size_t>(row)].id;
        // Only rows in exactly one of the two sets are announced: going from {1, 2} to {2, 3}
        // touches the lines with ids 1 and 3.
        if (before.contains(id) != picked_.contains(id)) {
            emit dataChanged(index(row), index(row), {PickedRole});
        }
    }
}

// Answers the roles that need more than the line itself; the others go on to ListModel::data.
// PickedRole lies beyond TagNameRole, so it must be handled before the range check.
QVariant CaptionRows::data(const QModelIndex& index, int role) const {
    if (role == PickedRole) {
        return checkIndex(index,
                          CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) &&
               picked_.contains(rows()[static_cast<std::size_t>(index.row())].id);
    }
    // Relies on the four tag roles standing together in the enum, from StartsTurnRole to
    // TagNameRole.
    if (role < StartsTurnRole || role > TagNameRole) {
        return ListModel::data(index, role);
    }
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    std::optional<SpeakerTurns::Tag> tag;
    if (captions_) {
        tag = SpeakerTurns::turnTag(rows(), static_cast<std::size_t>(index.row()),
                                    captions_->captions());
    }
    switch (role) {
    case StartsTurnRole:
        return tag.has_value();
    case TagSlotRole:
        return tag ? tag->slot : -1;
    case TagNumberRole:
        return tag ? tag->number : 0;
    case TagNameRole:
        return tag ? tag->name : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> CaptionRows::roleNames() const {
    return {
        {LineIdRole, "lineId"},         {TextRole, "text"},           {OriginalRole, "original"},
        {IsStatusRole, "isStatus"},     {IsPartialRole, "isPartial"}, {SpeakerRole, "speaker"},
        {StartsTurnRole, "startsTurn"}, {TagSlotRole, "tagSlot"},     {TagNumberRole, "tagNumber"},
        {TagNameRole, "tagName"},       {PickedRole, "picked"}};
}

QVariant CaptionRows::roleData(const CaptionLine& line, int role) const {
    switch (role) {
    case LineIdRole:
        return line.id;
    case TextRole:
        return line.isStatus ? line.status.text() : line.text;
    case OriginalRole:
        return line.original.value_or(QString());
    case IsStatusRole:
        return line.isStatus;
    case IsPartialRole:
        // Id 0 marks a line still in progress, unless it is a status line.
        return line.id == 0 && !line.isStatus;
    case SpeakerRole:
        // -1: no speaker.
        return line.speaker.value_or(-1);
    default:
        return {};
    }
}

} // namespace corvela
