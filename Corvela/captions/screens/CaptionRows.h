#pragma once

#include "binding/ListModel.h"
#include "recognition/CaptionLine.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <set>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class CaptionControl;
class Engine;

// The caption lines a view shows, as the controller's captions publish them (the held lines
// while the captions are held): fed row by row from the captions' line signals, so a partial
// flush or a translation redraws one row, a new line adds one and the oldest line leaving
// the 200 shown removes one. Each row also says whether it starts a speaker's turn and with
// which tag (the speaker's number and name after merges), which the row before it decides:
// an edit announces its neighbour's tag as well, and a rename or merge every row's tag.
// Status lines are worded anew at each switch of the interface language, which the rows follow
// once a view sets `engine` (C++ may follow() captions alone). Main thread only.
class CaptionRows : public CORVELA_LIST_MODEL(CaptionLine) {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)

public:
    enum Role {
        LineIdRole = Qt::UserRole + 1,
        TextRole,
        OriginalRole,
        IsStatusRole,
        IsPartialRole,
        SpeakerRole,
        // The row starts a speaker's turn and shows its tag.
        StartsTurnRole,
        // The tag's resolved slot, number and name; -1, 0 and "" without one.
        TagSlotRole,
        TagNumberRole,
        TagNameRole,
        // The line is in the view's pick set.
        PickedRole,
    };

    using ListModel::ListModel;

    Engine* engine() const;
    // Once: the controller whose captions the rows follow.
    void setEngine(Engine* engine);
    // Follows `captions`, taking the lines it shows now.
    void follow(CaptionControl& captions);

    // The view's pick set: the rows whose picked state changed are announced.
    void setPicked(const std::set<int>& ids);

    QHash<int, QByteArray> roleNames() const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    void engineChanged();

protected:
    QVariant roleData(const CaptionLine& line, int role) const override;

private:
    struct Speakers {
        std::map<int, int> aliases;
        std::map<int, int> displayNumbers;
        std::map<int, QString> names;
        bool operator==(const Speakers&) const = default;
    };
    // The interface language switched: the status rows' texts change.
    void rewordStatusLines();
    // The tags of rows `first` to `last` (clipped to the rows) may have changed.
    void announceTags(int first, int last);
    // After a change of the transcript: every tag when the speakers were renamed or merged.
    void checkSpeakers();

    Speakers speakers_;
    std::set<int> picked_;
    QPointer<Engine> engine_;
    QPointer<CaptionControl> captions_;
};

} // namespace corvela
