#pragma once

#include "captions/screens/RenameAlert.h"
#include "recognition/CaptionModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The coloured tag with a speaker's name before a caption line: its colour by the speaker's
// number, its text with the name the voice suggests, and its menu (rename, take the voice's
// name, merge with another speaker). A click renames; the rename alert it owns does the
// rest. Main thread only.
class SpeakerTag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The caption line's speaker slot (it may have been merged into another), its display
    // number and display name, and the line's id (0 for none).
    Q_PROPERTY(int speaker READ speaker WRITE setSpeaker NOTIFY inputsChanged)
    Q_PROPERTY(int number READ number WRITE setNumber NOTIFY inputsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputsChanged)
    Q_PROPERTY(int line READ line WRITE setLine NOTIFY inputsChanged)
    Q_PROPERTY(QColor color READ color NOTIFY inputsChanged)
    // The name, or the name, " · ", the voice's guess and "?".
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY stateChanged)
    Q_PROPERTY(QString accessibleHint READ accessibleHint NOTIFY stateChanged)
    Q_PROPERTY(QString helpText READ helpText NOTIFY stateChanged)
    // The menu: rename, the voice's name to take (empty: no such item), and the merge
    // submenu's title and its speakers, each {"slot", "name"}.
    Q_PROPERTY(QString renameText READ renameText NOTIFY stateChanged)
    Q_PROPERTY(QString voiceText READ voiceText NOTIFY stateChanged)
    Q_PROPERTY(QString mergeText READ mergeText NOTIFY stateChanged)
    Q_PROPERTY(QVariantList mergeTargets READ mergeTargets NOTIFY stateChanged)
    Q_PROPERTY(corvela::RenameAlert* alert READ alert CONSTANT)

public:
    explicit SpeakerTag(QObject* parent = nullptr);

    Engine* engine() const;
    // Once: the controller whose captions the tag names.
    void setEngine(Engine* engine);
    int speaker() const { return speaker_; }
    void setSpeaker(int slot);
    int number() const { return number_; }
    void setNumber(int number);
    QString name() const { return name_; }
    void setName(const QString& name);
    int line() const { return line_; }
    void setLine(int line);

    QColor color() const { return paletteColor(number_); }
    QString text() const;
    QString accessibleValue() const;
    QString accessibleHint() const;
    QString helpText() const;
    QString renameText() const;
    QString voiceText() const;
    QString mergeText() const;
    QVariantList mergeTargets() const;
    RenameAlert* alert() { return &alert_; }

    // The name the voice is sure of, and the name it only suggests, of the tag's speaker.
    [[nodiscard]] std::optional<QString> voiceGuess() const;
    [[nodiscard]] std::optional<CaptionModel::VoiceHint> voiceHint() const;
    // The other speakers this one may be merged with, in display order.
    [[nodiscard]] std::vector<int> mergeSlots() const;

    // A click, or the menu's rename: the popover opens with the voice's guess, else the name
    // unless it is the default one.
    Q_INVOKABLE void startRename();
    // The menu's second item: the guessed (or suggested) name is accepted.
    Q_INVOKABLE void acceptVoice();
    // The speaker is given `name`, unless another speaker has it: then the alert asks whether
    // the two are one person.
    Q_INVOKABLE void acceptName(const QString& name);
    // The merge submenu's choice.
    Q_INVOKABLE void mergeWith(int slot) { alert_.askMerge(slot); }

    // The eight speaker colours, blue, orange, green, purple, pink, teal, indigo, brown, and
    // the one of display number `number` (1 is blue, 9 blue again).
    [[nodiscard]] static const std::vector<QColor>& speakerPalette();
    [[nodiscard]] static QColor paletteColor(int number);
    // "S" and digits: the name of a speaker nobody named.
    [[nodiscard]] static bool isDefaultName(const QString& name);
    // The slots of `captions` other than `slot` and those that are the same speaker, one
    // alias step away, in display order.
    [[nodiscard]] static std::vector<int> otherSpeakers(const CaptionModel& captions, int slot);

signals:
    void engineChanged();
    void inputsChanged();
    void stateChanged();

private:
    const CaptionModel* captions() const;

    QPointer<Engine> engine_;
    int speaker_ = -1;
    int number_ = 1;
    QString name_;
    int line_ = 0;
    RenameAlert alert_;
};

} // namespace corvela
