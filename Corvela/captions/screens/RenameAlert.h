#pragma once

#include "speakers/names/NameOffers.h"
#include "speakers/screens/NameOfferRow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class CaptionModel;
class Engine;

// Naming a speaker of the live captions, opened from a caption speaker tag or from a caption
// line: the naming popover (a name field with the names offered under it, the checkbox that
// keeps the change to the one line, the footnote saying what changes), the question whether
// two speakers with one name are one person, and the offer to remember the voice of a
// speaker who has just been given a new name. While any of the three shows, the live
// captions are held (the prompt hold), so that the lines the user names do not run away.
//
// The owner (the tag or the line) fills `newName` and sets `renaming` to open the popover;
// every change is made by the controller's speaker parts. Main thread only.
class RenameAlert : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The speaker slot being named: the caption line's, which may have been merged into
    // another.
    Q_PROPERTY(int speaker READ speaker WRITE setSpeaker NOTIFY inputsChanged)
    // The caption line the alert was opened from; 0 for none.
    Q_PROPERTY(int line READ lineOrZero WRITE setLine NOTIFY inputsChanged)
    // The speaker shows a name the user gave, not "S" and its number.
    Q_PROPERTY(bool named READ named WRITE setNamed NOTIFY inputsChanged)
    Q_PROPERTY(bool renaming READ renaming WRITE setRenaming NOTIFY renamingChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    Q_PROPERTY(bool onlyThisLine READ onlyThisLine WRITE setOnlyThisLine NOTIFY onlyThisLineChanged)
    // The same-name question and the voice offer show.
    Q_PROPERTY(bool asking READ asking NOTIFY mergeIntoChanged)
    Q_PROPERTY(bool offering READ offering NOTIFY offerVoiceChanged)
    Q_PROPERTY(corvela::NameOfferRow* offers READ offers CONSTANT)

    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY textsChanged)
    Q_PROPERTY(QString onlyThisLineText READ onlyThisLineText NOTIFY textsChanged)
    Q_PROPERTY(QString explanationText READ explanationText NOTIFY textsChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY textsChanged)
    Q_PROPERTY(QString okText READ okText NOTIFY textsChanged)
    Q_PROPERTY(QString questionTitle READ questionTitle NOTIFY textsChanged)
    Q_PROPERTY(QString questionMessage READ questionMessage NOTIFY textsChanged)
    Q_PROPERTY(QString sortApartText READ sortApartText NOTIFY textsChanged)
    Q_PROPERTY(QString mergeAllText READ mergeAllText NOTIFY textsChanged)
    Q_PROPERTY(QString voiceTitle READ voiceTitle NOTIFY textsChanged)
    Q_PROPERTY(QString voiceMessage READ voiceMessage NOTIFY textsChanged)
    Q_PROPERTY(QString rememberText READ rememberText NOTIFY textsChanged)
    Q_PROPERTY(QString notNowText READ notNowText NOTIFY textsChanged)

public:
    explicit RenameAlert(QObject* parent = nullptr);
    // A tag or row leaving the screen while something shows releases the prompt hold.
    ~RenameAlert() override;

    Engine* engine() const;
    // Once: the controller whose speakers are named.
    void setEngine(Engine* engine);
    int speaker() const { return speaker_; }
    void setSpeaker(int slot);
    const std::optional<int>& line() const { return line_; }
    int lineOrZero() const { return line_.value_or(0); }
    void setLine(int line);
    bool named() const { return named_; }
    void setNamed(bool named);

    bool renaming() const { return renaming_; }
    // Opening prepares the popover's state; closing it (Cancel, a click outside) changes
    // nothing else.
    void setRenaming(bool on);
    QString newName() const { return newName_; }
    // The field's text; every change clears the arrow keys' choice.
    void setNewName(const QString& name);
    bool onlyThisLine() const { return onlyThisLine_; }
    void setOnlyThisLine(bool on);
    bool asking() const { return mergeInto_.has_value(); }
    const std::optional<int>& mergeInto() const { return mergeInto_; }
    // Asks whether this speaker and `slot` are one person (a caller's merge choice).
    void setMergeInto(std::optional<int> slot);
    Q_INVOKABLE void askMerge(int slot) { setMergeInto(slot); }
    bool offering() const { return offerVoice_.has_value(); }
    const std::optional<QString>& offerVoice() const { return offerVoice_; }
    NameOfferRow* offers() { return &offers_; }
    const QStringList& suggestions() const { return suggestions_; }
    const QStringList& known() const { return known_; }

    // The owner's way in: the field holds `name`, and the popover opens.
    Q_INVOKABLE void open(const QString& name);
    // The trimmed field when the user typed since the popover opened and it is not empty.
    [[nodiscard]] std::optional<QString> typedName() const;
    // The offers under the field: known names matching what was typed, else the voice's name
    // and the suggestions.
    [[nodiscard]] std::vector<NameOffers::Offer> currentOffers() const;
    // OK and Return: the offer chosen with the arrow keys, else the field's text in the
    // spelling of the one known name it equals.
    Q_INVOKABLE void submit();
    // Gives the speaker `name` (an empty name removes its name).
    Q_INVOKABLE void apply(const QString& name);

    // The same-name question's buttons.
    Q_INVOKABLE void sortApart();
    Q_INVOKABLE void mergeAll();
    Q_INVOKABLE void cancelQuestion();
    // The voice offer's buttons.
    Q_INVOKABLE void remember();
    Q_INVOKABLE void notNow();

    QString titleText() const;
    QString placeholderText() const;
    QString onlyThisLineText() const;
    QString explanationText() const;
    QString cancelText() const;
    QString okText() const;
    QString questionTitle() const;
    QString questionMessage() const;
    QString sortApartText() const;
    QString mergeAllText() const;
    QString voiceTitle() const;
    QString voiceMessage() const;
    QString rememberText() const;
    QString notNowText() const;

    // The label of the voice's offer: a sure guess, or a hint with its similarity.
    [[nodiscard]] static QString guessLabel(const QString& guess);
    [[nodiscard]] static QString hintLabel(const QString& name, float similarity);

signals:
    void engineChanged();
    void inputsChanged();
    void renamingChanged();
    void newNameChanged();
    void onlyThisLineChanged();
    void mergeIntoChanged();
    void offerVoiceChanged();
    void textsChanged();

private:
    const CaptionModel* captions() const;
    QString displayName(int slot) const;
    // The popover's state for this opening: suggestions, known names, the text it opened
    // with, no choice, and the checkbox.
    void prepare();
    void refreshOffers();
    void setOfferVoice(std::optional<QString> name);
    // The hold follows whether anything shows, as it changed since the last action; the
    // explicit releases of the buttons and of a name clash go to the controller directly.
    void followActive();
    void releaseHold();
    void applyName(const QString& name);
    bool active() const { return renaming_ || mergeInto_ || offerVoice_; }

    QPointer<Engine> engine_;
    int speaker_ = -1;
    std::optional<int> line_;
    bool named_ = false;
    bool renaming_ = false;
    QString newName_;
    std::optional<int> mergeInto_;
    QStringList suggestions_;
    QStringList known_;
    QString opened_;
    bool onlyThisLine_ = false;
    std::optional<QString> offerVoice_;
    std::optional<int> offerVoiceSpeaker_;
    bool wasActive_ = false;
    // Inside an action whose changes the hold follows only at its end.
    int batch_ = 0;
    NameOfferRow offers_;
};

} // namespace corvela
