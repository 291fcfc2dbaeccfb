#pragma once

#include "captions/screens/CaptionRows.h"
#include "captions/screens/TranslationToggle.h"
#include "languages/L10n.h"
#include "recognition/CaptionPicks.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The caption overlay's card: its caption list (the controller's shown lines, following the
// newest one until the user scrolls back to read), the paused banner while the end form is
// open, the translation backlog, and the sizes and texts the card draws with. The overlay's
// QML makes it with the controller and reports the list's scrolling to it.
//
// Following: a user's scroll that leaves the last 24 points of the list stops following at
// once and holds the shown lines still (the controller's reading hold), so new lines do not
// move what the user reads; coming back to the end, or "Latest", follows again and releases
// the hold. Scrolls the program makes never change it. A session starting or ending follows
// again.
//
// Picking: a Shift- or Ctrl-click on a row, a drag across rows or Ctrl+A starts it; while it
// is on the shown lines are held (the selecting hold) and new lines do not move the list.
// Copy puts the picked lines' text on the clipboard and ends it, as Cancel does; a session
// starting or ending ends it too. Main thread only.
class CaptionOverlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::CaptionRows* rows READ rows CONSTANT)
    Q_PROPERTY(bool following READ following NOTIFY followingChanged)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY atBottomChanged)
    Q_PROPERTY(bool pausedForEnding READ pausedForEnding NOTIFY pausedForEndingChanged)
    // The caption text size ("captionFontSize") and the sizes that follow from it.
    Q_PROPERTY(double fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double tagSize READ tagSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double statusSize READ statusSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double originalSize READ originalSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double bannerSize READ bannerSize NOTIFY fontSizeChanged)
    // The opacity of the card's fill ("overlayOpacity").
    Q_PROPERTY(double cardOpacity READ cardOpacity NOTIFY cardOpacityChanged)
    // Captions waiting for their translation, shown from 2: the wide toolbar's text ("queued
    // 3") and the number alone.
    Q_PROPERTY(bool backlogShown READ backlogShown NOTIFY backlogChanged)
    Q_PROPERTY(QString backlogText READ backlogText NOTIFY backlogChanged)
    Q_PROPERTY(QString backlogNumber READ backlogNumber NOTIFY backlogChanged)
    // The card's texts in the interface language.
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY textsChanged)
    Q_PROPERTY(QString latestText READ latestText NOTIFY textsChanged)
    Q_PROPERTY(QString latestHelp READ latestHelp NOTIFY textsChanged)
    Q_PROPERTY(QString pausedText READ pausedText NOTIFY textsChanged)
    Q_PROPERTY(QString showDialogText READ showDialogText NOTIFY textsChanged)
    Q_PROPERTY(QString backlogHelp READ backlogHelp NOTIFY textsChanged)
    Q_PROPERTY(QString quitText READ quitText NOTIFY textsChanged)
    Q_PROPERTY(QString dragText READ dragText NOTIFY textsChanged)
    Q_PROPERTY(QString endText READ endText NOTIFY textsChanged)
    Q_PROPERTY(QString endHelp READ endHelp NOTIFY textsChanged)
    // The translation switch: blocked (disabled), dimmed for the same language, and its
    // tooltip; the switches' labels and the recognition switch's tooltip.
    Q_PROPERTY(bool translationBlocked READ translationBlocked NOTIFY togglesChanged)
    Q_PROPERTY(bool sameLanguage READ sameLanguage NOTIFY togglesChanged)
    Q_PROPERTY(QString translateHelp READ translateHelp NOTIFY togglesChanged)
    Q_PROPERTY(QString listenText READ listenText NOTIFY togglesChanged)
    Q_PROPERTY(QString translateText READ translateText NOTIFY togglesChanged)
    Q_PROPERTY(QString listenHelp READ listenHelp NOTIFY textsChanged)
    // The switches' tints: green while on, red while off, whatever the palette.
    Q_PROPERTY(QColor onTint READ onTint CONSTANT)
    Q_PROPERTY(QColor offTint READ offTint CONSTANT)
    // The recognizer switch: the precise model is in use (any other engine counts as
    // the speech analyzer), the letter it shows, its tooltip, value and label.
    Q_PROPERTY(bool precise READ precise NOTIFY recognizerChanged)
    Q_PROPERTY(QString recognizerLetter READ recognizerLetter NOTIFY recognizerChanged)
    Q_PROPERTY(QString recognizerHelp READ recognizerHelp NOTIFY recognizerChanged)
    Q_PROPERTY(QString recognizerValue READ recognizerValue NOTIFY recognizerChanged)
    Q_PROPERTY(QString recognizerLabel READ recognizerLabel NOTIFY recognizerChanged)
    // The precise model's circle and letter: white on red, whatever the palette.
    Q_PROPERTY(QColor preciseFill READ preciseFill CONSTANT)
    Q_PROPERTY(QColor preciseLetter READ preciseLetter CONSTANT)
    // The overlay floats above other windows while the program is inactive ("overlayPinned").
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinHelp READ pinHelp NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinText READ pinText NOTIFY textsChanged)
    Q_PROPERTY(QString notesText READ notesText NOTIFY textsChanged)
    Q_PROPERTY(QString questionsText READ questionsText NOTIFY textsChanged)
    Q_PROPERTY(QString settingsText READ settingsText NOTIFY textsChanged)
    Q_PROPERTY(QString moreText READ moreText NOTIFY textsChanged)
    // Lines are being picked (the pick bar replaces the toolbar), how many, and the bar's
    // count in its long form and its short one.
    Q_PROPERTY(bool picking READ picking NOTIFY pickedChanged)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY pickedChanged)
    Q_PROPERTY(QString pickLongText READ pickLongText NOTIFY pickedChanged)
    Q_PROPERTY(QString pickShortText READ pickShortText NOTIFY pickedChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY textsChanged)
    Q_PROPERTY(QString copyText READ copyText NOTIFY textsChanged)
    // The line menu's other items.
    Q_PROPERTY(QString copyAllText READ copyAllText NOTIFY textsChanged)
    Q_PROPERTY(QString pickLinesText READ pickLinesText NOTIFY textsChanged)
    Q_PROPERTY(QString someoneElseText READ someoneElseText NOTIFY textsChanged)

public:
    // Within this many points of the list's end, the list is at its bottom.
    static constexpr double kBottomSlack = 24;

    explicit CaptionOverlay(QObject* parent = nullptr);
    ~CaptionOverlay() override;

    Engine* engine() const;
    // Once: the controller whose captions the card shows.
    void setEngine(Engine* engine);
    CaptionRows* rows() { return &rows_; }

    bool following() const { return following_; }
    bool atBottom() const { return atBottom_; }
    bool pausedForEnding() const;
    double fontSize() const { return fontSize_; }
    double tagSize() const { return tagSizeFor(fontSize_); }
    double statusSize() const { return statusSizeFor(fontSize_); }
    double originalSize() const { return originalSizeFor(fontSize_); }
    double bannerSize() const { return bannerSizeFor(fontSize_); }
    double cardOpacity() const { return cardOpacity_; }
    bool backlogShown() const;
    QString backlogText() const;
    QString backlogNumber() const;
    QString waitingText() const;
    QString latestText() const;
    QString latestHelp() const;
    QString pausedText() const;
    QString showDialogText() const;
    QString backlogHelp() const;
    QString quitText() const;
    QString dragText() const;
    QString endText() const;
    QString endHelp() const;

    // The list's scroll geometry changed (in points).
    Q_INVOKABLE void scrolled(double contentY, double visibleHeight, double contentHeight);
    // A scroll by the user began (a drag, a flick, the wheel) or came to rest.
    Q_INVOKABLE void setUserScrolling(bool scrolling);
    // "Latest": follows the newest line again.
    Q_INVOKABLE void showLatest();
    // The list left the screen: it follows again.
    Q_INVOKABLE void leave();
    // The end button, or "Show the dialog" on the paused banner.
    Q_INVOKABLE void showEndDialog() { emit endRequested(); }

    bool translationBlocked() const;
    bool sameLanguage() const;
    QString translateHelp() const;
    QString listenText() const;
    QString translateText() const;
    QString listenHelp() const;
    static QColor onTint() { return {40, 167, 69}; }
    static QColor offTint() { return {215, 48, 39}; }
    bool precise() const;
    static QColor preciseFill() { return {215, 48, 39}; }
    static QColor preciseLetter() { return Qt::white; }
    QString recognizerLetter() const { return recognizerLetterFor(precise(), L10n::lang()); }
    // The switch's letter: "精" or "P" (by the interface language `uiLang`) for the precise
    // model, else "A".
    [[nodiscard]] static QString recognizerLetterFor(bool precise, const QString& uiLang);
    QString recognizerHelp() const;
    QString recognizerValue() const;
    QString recognizerLabel() const;
    // The recognizer switch: the other recognizer from the one shown; the controller refuses
    // the precise model where it cannot run in real time.
    Q_INVOKABLE void switchRecognizer();

    // The recognition and translation switches.
    Q_INVOKABLE void setListening(bool on);
    Q_INVOKABLE void setTranslating(bool on);

    bool pinned() const;
    QString pinHelp() const;
    QString pinText() const;
    QString notesText() const;
    QString questionsText() const;
    QString settingsText() const;
    QString moreText() const;
    // The pin button: "overlayPinned" flips; the panel applies its level from the setting.
    Q_INVOKABLE void togglePinned();

    bool picking() const { return picked_.has_value(); }
    int pickedCount() const { return picked_ ? static_cast<int>(picked_->size()) : 0; }
    const CaptionPicks::PickSet& picked() const { return picked_; }
    QString pickLongText() const { return pickCountText(pickedCount(), true); }
    QString pickShortText() const { return pickCountText(pickedCount(), false); }
    QString cancelText() const;
    QString copyText() const;
    QString copyAllText() const;
    QString pickLinesText() const;
    QString someoneElseText() const;

    // The line menu of the shown row `row`: "Copy" puts its text and, below it, the recognized
    // words of a translated line on the clipboard; "Select lines…" starts picking with this
    // line alone (a line with an id of its own only).
    Q_INVOKABLE void copyLine(int row);
    Q_INVOKABLE void pickFrom(int row);
    // "Copy the whole transcript": the live session as its record's plain text.
    Q_INVOKABLE void copyTranscript();
    // The line's text as the line menu copies it.
    [[nodiscard]] static QString lineCopyText(const CaptionLine& line);

    // A click on the shown row `row`, with Shift or Ctrl held or not.
    Q_INVOKABLE void clickRow(int row, bool shift, bool ctrl);
    // A drag from the row `fromRow` is over `toRow`: the rows between join what was picked
    // when the drag began.
    Q_INVOKABLE void dragRows(int fromRow, int toRow);
    Q_INVOKABLE void endDrag();
    // Ctrl+A: every committed line shown is picked.
    Q_INVOKABLE void selectAll();
    // The Copy button: the picked lines go to the clipboard and picking ends.
    Q_INVOKABLE void copyPicked();
    // Ctrl+C: as copyPicked(), but nothing happens while no line is picked.
    Q_INVOKABLE void copyKey();
    // Cancel, or Escape.
    Q_INVOKABLE void cancelPicking();

    // The pick bar's count of `count` lines: the long form or the short one.
    [[nodiscard]] static QString pickCountText(int count, bool longForm);

    // The list shows its end: the visible region reaches within kBottomSlack of the content's
    // end.
    [[nodiscard]] static bool bottomOf(double contentY, double visibleHeight, double contentHeight);
    // The backlog count for `backlog` captions waiting: nothing below 2; the word and the
    // number when `withWord`, else the number alone.
    [[nodiscard]] static QString backlogFor(int backlog, bool withWord);
    [[nodiscard]] static double tagSizeFor(double fontSize);
    [[nodiscard]] static double statusSizeFor(double fontSize);
    [[nodiscard]] static double originalSizeFor(double fontSize);
    [[nodiscard]] static double bannerSizeFor(double fontSize);

signals:
    void engineChanged();
    void followingChanged();
    void atBottomChanged();
    void pausedForEndingChanged();
    void fontSizeChanged();
    void cardOpacityChanged();
    void backlogChanged();
    void textsChanged();
    void pickedChanged();
    void togglesChanged();
    void pinnedChanged();
    void recognizerChanged();
    // The list should show its newest line now, without animation.
    void scrollToNewest();
    // The end form is asked for (the shell's end action opens it).
    void endRequested();

private:
    // Sets following and the reading hold with it.
    void follow(bool on);
    void readSettings();
    // The pick set, and the selecting hold with it.
    void setPicked(CaptionPicks::PickSet picked);
    const std::vector<CaptionLine>& shown() const;
    TranslationToggle::Inputs toggleInputs() const;

    QPointer<Engine> engine_;
    CaptionRows rows_;
    bool following_ = true;
    bool userScrolling_ = false;
    bool atBottom_ = true;
    double fontSize_ = 22;
    double cardOpacity_ = 0.6;
    CaptionPicks::PickSet picked_;
    CaptionPicks::PickSet dragBase_;
};

} // namespace corvela
