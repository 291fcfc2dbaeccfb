/*
 * Turns the controller's state and the list's scroll and click reports into what the caption card
 * shows. Getters mostly read the engine and settings afresh, and setEngine() wires those sources
 * to the notify signals. Two independent holds keep the shown lines still: follow() sets the one
 * for reading, setPicked() the one for selecting, both only on a transition, and the destructor
 * releases what is left.
 */
#include "captions/screens/CaptionOverlay.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "languages/OnDeviceTranslator.h"
#include "languages/TranslationBackend.h"
#include "recognition/KeyedCaptionLine.h"
#include "session/Engine.h"
#include "session/live/RecognizerControl.h"
#include "session/records/RecordsControl.h"
#include "session/translation/TranslationControl.h"
#include "settings/Settings.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace corvela {

CaptionOverlay::CaptionOverlay(QObject* parent) : QObject(parent) {}

// engine_ is a QPointer, so it reads null when the controller was destroyed first. following_ and
// picked_ tell which holds this card has taken.
CaptionOverlay::~CaptionOverlay() {
    // A card closed while the user read back or picked leaves no hold behind.
    if (engine_ && !following_) {
        engine_->captions().holdCaptions(false, CaptionHold::reading);
    }
    if (engine_ && picked_) {
        engine_->captions().holdCaptions(false, CaptionHold::selecting);
    }
}

Engine* CaptionOverlay::engine() const {
    return engine_;
}

void CaptionOverlay::setEngine(Engine* engine) {
    // Only the first engine counts: a second one would add its connections to the old ones and
    // strand a hold there.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    rows_.setEngine(engine);
    // A scroll the user began (its motion starts on the next frame) is not taken back to the
    // newest line: where it comes to rest decides whether the list follows.
    connect(&engine->captions(), &CaptionControl::captionsChanged, this, [this] {
        if (following_ && !picked_ && !userScrolling_) {
            emit scrollToNewest();
        }
    });
    connect(engine, &Engine::eventActiveChanged, this, &CaptionOverlay::leave);
    connect(&engine->session(), &SessionControl::pausedForEndingChanged, this,
            &CaptionOverlay::pausedForEndingChanged);
    connect(engine, &Engine::translateBacklogChanged, this, &CaptionOverlay::backlogChanged);
    // A binding reads its getter again only when its own notify signal fires, so each group with
    // text in it is announced here.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        emit textsChanged();
        emit backlogChanged();
        emit pickedChanged();
        emit togglesChanged();
        emit pinnedChanged();
        emit recognizerChanged();
    });
    connect(engine, &Engine::recognizerEngineChanged, this, &CaptionOverlay::recognizerChanged);
    connect(engine->services().settings.get(), &Settings::changed, this,
            [this](const QString& key) {
                if (key == u"captionFontSize" || key == u"overlayOpacity") {
                    readSettings();
                }
                if (key == u"translationBackend" || key == u"targetLanguage") {
                    emit togglesChanged();
                }
                if (key == u"overlayPinned") {
                    emit pinnedChanged();
                }
            });
    // The braced list deduces a single type, so a signal can join it only with the same signature
    // as the others.
    for (auto signal : {&Engine::asrEnabledChanged, &Engine::translateEnabledChanged,
                        &Engine::aiChanged, &Engine::languageChanged}) {
        connect(engine, signal, this, &CaptionOverlay::togglesChanged);
    }
    connect(&engine->translation().onDeviceTranslator(), &OnDeviceTranslator::usableChanged, this,
            &CaptionOverlay::togglesChanged);
    readSettings();
    emit engineChanged();
    emit pausedForEndingChanged();
    emit backlogChanged();
}

// Dereferences engine_ unchecked, so it may run only once setEngine() has stored it.
void CaptionOverlay::readSettings() {
    const Settings& settings = *engine_->services().settings;
    if (assign(this, fontSize_, settings.number(QStringLiteral("captionFontSize"), 22),
               &CaptionOverlay::fontSizeChanged)) {
        // Another text size changes the rows' heights, which moves the end; a list being read back
        // is left where it is.
        if (following_) {
            emit scrollToNewest();
        }
    }
    assign(this, cardOpacity_, settings.number(QStringLiteral("overlayOpacity"), 0.85),
           &CaptionOverlay::cardOpacityChanged);
}

bool CaptionOverlay::pausedForEnding() const {
    return engine_ && engine_->session().pausedForEnding();
}

bool CaptionOverlay::backlogShown() const {
    return !backlogNumber().isEmpty();
}

QString CaptionOverlay::backlogNumber() const {
    return backlogFor(engine_ ? engine_->translateBacklog() : 0, false);
}

QString CaptionOverlay::backlogText() const {
    return backlogFor(engine_ ? engine_->translateBacklog() : 0, true);
}

QString CaptionOverlay::backlogFor(int backlog, bool withWord) {
    if (backlog < 2) {
        return {};
    }
    const QString number = QString::number(backlog);
    return withWord ? L10n::key(QStringLiteral("queued")) + u' ' + number : number;
}

QString CaptionOverlay::waitingText() const {
    return L10n::key(QStringLiteral("waiting"));
}

QString CaptionOverlay::latestText() const {
    return L10n::text(QStringLiteral("最新 / Latest"));
}

QString CaptionOverlay::latestHelp() const {
    return L10n::text(QStringLiteral("回到最新的字幕 / Back to the newest captions"));
}

QString CaptionOverlay::pausedText() const {
    return L10n::text(
        QStringLiteral("已暂停，等待结束会议对话框 / Paused, waiting for the end-session dialog"));
}

QString CaptionOverlay::showDialogText() const {
    return L10n::text(QStringLiteral("打开结束对话框 / Show the dialog"));
}

QString CaptionOverlay::backlogHelp() const {
    return L10n::text(
        QStringLiteral("等待翻译的句子数（模型比说话慢）/ captions waiting for translation"));
}

// A snapshot taken anew on each call, so translationBlocked() and translateHelp() judge by the
// same facts. A fact added here needs its change connected to togglesChanged in setEngine().
TranslationToggle::Inputs CaptionOverlay::toggleInputs() const {
    if (!engine_) {
        return {};
    }
    OnDeviceTranslator& onDevice = engine_->translation().onDeviceTranslator();
    return TranslationToggle::Inputs{
        .demo = engine_->services().demoLanguage.has_value(),
        .asrEnabled = engine_->asrEnabled(),
        .modelBackend = translationBackend(engine_->services().settings->string(QStringLiteral(
                            "translationBackend"))) == TranslationBackend::languageModel,
        .aiAvailable = engine_->aiAvailable(),
        .aiUnavailableReason = engine_->aiUnavailableReason(),
        .onDeviceUsable = onDevice.usable(),
        .onDeviceUnusableReason = onDevice.unusableReason(),
    };
}

bool CaptionOverlay::translationBlocked() const {
    return TranslationToggle::blocked(toggleInputs());
}

// Does not stop the switch from working: setTranslating() asks translationBlocked() and not this.
bool CaptionOverlay::sameLanguage() const {
    return engine_ && TranslationToggle::sameLanguage(
                          engine_->language(),
                          engine_->services().settings->string(QStringLiteral("targetLanguage")));
}

QString CaptionOverlay::translateHelp() const {
    return TranslationToggle::help(toggleInputs(), sameLanguage());
}

QString CaptionOverlay::listenText() const {
    return L10n::key(engine_ && engine_->asrEnabled() ? QStringLiteral("asr_on")
                                                      : QStringLiteral("asr_off"));
}

QString CaptionOverlay::translateText() const {
    return L10n::key(engine_ && engine_->translateEnabled() ? QStringLiteral("trans_on")
                                                            : QStringLiteral("trans_off"));
}

QString CaptionOverlay::listenHelp() const {
    return L10n::text(QStringLiteral("暂停或继续识别 / Pause or resume recognition"));
}

bool CaptionOverlay::precise() const {
    return engine_ && engine_->recognizerEngine() == RecognizerEngine::precise;
}

// Matches by prefix, so a longer tag such as zh-Hans counts too.
QString CaptionOverlay::recognizerLetterFor(bool precise, const QString& uiLang) {
    if (!precise) {
        return QStringLiteral("A");
    }
    return uiLang.startsWith(u"zh") ? QStringLiteral("精") : QStringLiteral("P");
}

QString CaptionOverlay::recognizerHelp() const {
    return precise() ? L10n::text(QStringLiteral("精细模型识别中，点击切换到 Whisper / Precise "
                                                 "model on; click to switch to Whisper"))
                     : L10n::text(QStringLiteral("Whisper 识别中，点击切换到精细模型 / Whisper "
                                                 "on; click to switch to the precise model"));
}

QString CaptionOverlay::recognizerValue() const {
    return L10n::key(precise() ? QStringLiteral("engine_qwen") : QStringLiteral("engine_apple"));
}

QString CaptionOverlay::recognizerLabel() const {
    return L10n::text(QStringLiteral("识别引擎 / Speech engine"));
}

// Stores nothing: the switch redraws when the controller emits recognizerEngineChanged, so a
// refused request leaves it as it was.
void CaptionOverlay::switchRecognizer() {
    if (engine_) {
        engine_->recognizer().selectRecognizer(precise() ? RecognizerEngine::whisper
                                                         : RecognizerEngine::precise);
    }
}

void CaptionOverlay::setListening(bool on) {
    if (engine_) {
        engine_->setAsrEnabled(on);
    }
}

void CaptionOverlay::setTranslating(bool on) {
    // While translation is blocked, turning it off is ignored just like turning it on.
    if (engine_ && !translationBlocked()) {
        engine_->translation().setTranslateEnabled(on);
    }
}

bool CaptionOverlay::pinned() const {
    return !engine_ || engine_->services().settings->boolean(QStringLiteral("overlayPinned"), true);
}

// Writes the setting alone; pinnedChanged comes back through the Settings::changed connection made
// in setEngine().
void CaptionOverlay::togglePinned() {
    if (engine_) {
        engine_->services().settings->setValue(QStringLiteral("overlayPinned"), !pinned());
    }
}

QString CaptionOverlay::pinHelp() const {
    return pinned()
               ? L10n::text(QStringLiteral("已置顶：浮在其他窗口上方，点击取消 / Pinned above "
                                           "other windows; click to unpin"))
               : L10n::text(QStringLiteral(
                     "未置顶：像普通窗口一样，点击置顶 / Not pinned; click to keep it on top"));
}

QString CaptionOverlay::pinText() const {
    return L10n::text(QStringLiteral("置顶 / Keep on top"));
}

QString CaptionOverlay::notesText() const {
    return L10n::key(QStringLiteral("notes"));
}

QString CaptionOverlay::questionsText() const {
    return L10n::key(QStringLiteral("questions"));
}

QString CaptionOverlay::settingsText() const {
    return L10n::key(QStringLiteral("settings"));
}

QString CaptionOverlay::moreText() const {
    return L10n::text(QStringLiteral("更多 / More"));
}

QString CaptionOverlay::quitText() const {
    return L10n::key(QStringLiteral("quit"));
}

QString CaptionOverlay::dragText() const {
    return L10n::text(QStringLiteral("拖动移动窗口 / Drag to move"));
}

QString CaptionOverlay::endText() const {
    return L10n::text(QStringLiteral("结束会议 / End session"));
}

QString CaptionOverlay::endHelp() const {
    return L10n::text(QStringLiteral("结束会议并保存 / End session & save"));
}

// Acts on a change only, so repeated calls with one value take or release the hold once. assign()
// emits followingChanged before the hold is touched, so a direct listener still finds the old
// hold.
void CaptionOverlay::follow(bool on) {
    if (!assign(this, following_, on, &CaptionOverlay::followingChanged)) {
        return;
    }
    if (engine_) {
        engine_->captions().holdCaptions(!on, CaptionHold::reading);
    }
    if (on) {
        emit scrollToNewest();
    }
}

// Acts when the bottom edge is crossed, not on each movement. With 1000 of content in a view of
// 300, a drag from 700 to 660 shows up to 960, short of 976, and stops following; going on to 500
// changes nothing; back at 680 it resumes.
void CaptionOverlay::scrolled(double contentY, double visibleHeight, double contentHeight) {
    const bool bottom = bottomOf(contentY, visibleHeight, contentHeight);
    if (!assign(this, atBottom_, bottom, &CaptionOverlay::atBottomChanged)) {
        return;
    }
    // Growing content or a program's scroll also changes atBottom_, but without the user flag it
    // leaves following as it is.
    if (userScrolling_) {
        follow(bottom);
    }
}

void CaptionOverlay::setUserScrolling(bool scrolling) {
    const bool cameToRest = userScrolling_ && !scrolling;
    // Cleared before follow(), whose scrollToNewest may lead back into scrolled(): that movement
    // is the program's and must not pass for the user's.
    userScrolling_ = scrolling;
    // Settles the case where the edge was crossed before the flag was set. A second false in a row
    // changes nothing.
    if (cameToRest) {
        follow(atBottom_);
    }
}

void CaptionOverlay::showLatest() {
    follow(true);
}

void CaptionOverlay::leave() {
    follow(true);
    dragBase_.reset();
    setPicked(std::nullopt);
}

const std::vector<CaptionLine>& CaptionOverlay::shown() const {
    // Gives the returned reference a lasting empty list while there is no engine.
    static const std::vector<CaptionLine> none;
    return engine_ ? engine_->captions().displayedLines() : none;
}

// nullopt means not picking; an empty set means picking with no line chosen yet. The hold depends
// on that difference alone: nullopt to {4} takes it, {4} to {4, 5} leaves it, back to nullopt
// releases it.
void CaptionOverlay::setPicked(CaptionPicks::PickSet picked) {
    if (picked == picked_) {
        return;
    }
    const bool began = picked.has_value() != picked_.has_value();
    picked_ = std::move(picked);
    rows_.setPicked(picked_.value_or(std::set<int>{}));
    if (began && engine_) {
        engine_->captions().holdCaptions(picked_.has_value(), CaptionHold::selecting);
    }
    emit pickedChanged();
}

// Rows are only positions, while the pick is kept by line id, so it still names the same lines
// after rows shift.
void CaptionOverlay::clickRow(int row, bool shift, bool ctrl) {
    const auto& lines = shown();
    if (row < 0 || row >= static_cast<int>(lines.size()) ||
        !CaptionPicks::pickable(lines[static_cast<std::size_t>(row)])) {
        return;
    }
    setPicked(
        CaptionPicks::click(lines, picked_, lines[static_cast<std::size_t>(row)].id, shift, ctrl));
}

void CaptionOverlay::dragRows(int fromRow, int toRow) {
    if (!dragBase_) {
        dragBase_ = picked_.value_or(std::set<int>{});
    }
    const std::vector<KeyedCaptionLine> keyed = KeyedCaptionLine::make(shown());
    const auto inRange = [&keyed](int row) {
        return row >= 0 && row < static_cast<int>(keyed.size());
    };
    if (!inRange(fromRow) || !inRange(toRow)) {
        return;
    }
    const std::optional<std::set<int>> between =
        CaptionPicks::lineIdsBetween(shown(), keyed[static_cast<std::size_t>(fromRow)].id,
                                     keyed[static_cast<std::size_t>(toRow)].id);
    if (!between) {
        return;
    }
    std::set<int> next = *dragBase_;
    next.insert(between->begin(), between->end());
    // A drag over nothing that can be picked must not start picking with an empty set; once
    // picking is on, an empty result is allowed.
    if (!picked_ && next.empty()) {
        return;
    }
    setPicked(std::move(next));
}

// Without the reset the next drag would build on this one's base and lose what was clicked in
// between.
void CaptionOverlay::endDrag() {
    dragBase_.reset();
}

void CaptionOverlay::selectAll() {
    std::set<int> all;
    for (const CaptionLine& line : shown()) {
        if (line.id >= 1) {
            all.insert(line.id);
        }
    }
    // With nothing to pick, Ctrl+A does not begin picking and takes no hold.
    if (!all.empty()) {
        setPicked(std::move(all));
    }
}

void CaptionOverlay::copyPicked() {
    if (!picked_ || !engine_) {
        return;
    }
    // Built before picking ends, since setPicked() below clears picked_ and releases the hold on
    // the shown lines.
    const QString text =
        CaptionPicks::pickedLinesText(shown(), engine_->captions().captions(), *picked_);
    QGuiApplication::clipboard()->setText(text);
    setPicked(std::nullopt);
}

void CaptionOverlay::copyKey() {
    if (picked_ && !picked_->empty()) {
        copyPicked();
    }
}

void CaptionOverlay::cancelPicking() {
    setPicked(std::nullopt);
}

// Zero is special in the long form only, where a hint takes the count's place; the short form
// shows 0 like any other number.
QString CaptionOverlay::pickCountText(int count, bool longForm) {
    const QStringList n{QString::number(count)};
    if (!longForm) {
        return L10n::pair(QStringLiteral("已选 %@ 句"), QStringLiteral("%@ selected"), n);
    }
    if (count == 0) {
        return L10n::text(QStringLiteral("点选要拷贝的句子 / Tap the lines to copy"));
    }
    return L10n::pair(QStringLiteral("已选 %@ 句，按住 Shift 点选一段"),
                      QStringLiteral("%@ selected, Shift-click for a run"), n);
}

QString CaptionOverlay::cancelText() const {
    return L10n::text(QStringLiteral("取消 / Cancel"));
}

QString CaptionOverlay::copyText() const {
    return L10n::text(QStringLiteral("拷贝 / Copy"));
}

QString CaptionOverlay::copyAllText() const {
    return L10n::text(QStringLiteral("拷贝全部转写 / Copy the whole transcript"));
}

QString CaptionOverlay::pickLinesText() const {
    return L10n::text(QStringLiteral("选择多句… / Select lines…"));
}

QString CaptionOverlay::someoneElseText() const {
    return L10n::text(QStringLiteral("这一句是别人说的… / Someone else said this line…"));
}

QString CaptionOverlay::lineCopyText(const CaptionLine& line) {
    QStringList parts;
    // The optional around the text gives both entries one type. A missing or empty part is
    // skipped, so no stray line break is copied.
    for (const std::optional<QString>& part : {std::optional(line.text), line.original}) {
        if (part && !part->isEmpty()) {
            parts.push_back(*part);
        }
    }
    return parts.join(u'\n');
}

// Does not ask pickable() as pickFrom() does, so a line that cannot be picked can still be copied.
void CaptionOverlay::copyLine(int row) {
    const auto& lines = shown();
    if (row >= 0 && row < static_cast<int>(lines.size())) {
        QGuiApplication::clipboard()->setText(lineCopyText(lines[static_cast<std::size_t>(row)]));
    }
}

void CaptionOverlay::pickFrom(int row) {
    const auto& lines = shown();
    if (row >= 0 && row < static_cast<int>(lines.size()) &&
        CaptionPicks::pickable(lines[static_cast<std::size_t>(row)])) {
        setPicked(std::set<int>{lines[static_cast<std::size_t>(row)].id});
    }
}

void CaptionOverlay::copyTranscript() {
    if (!engine_) {
        return;
    }
    RecordsControl& records = engine_->records();
    const TranscriptRecord record =
        records.makeSessionRecord(std::nullopt, engine_->session().meetingStart(),
                                  engine_->services().clock->wall(), records.eventLocation());
    QGuiApplication::clipboard()->setText(record.plainText());
}

// With 1000 of content in a view of 300 the bottom starts at contentY 676. Content shorter than
// the view is at its bottom already at 0.
bool CaptionOverlay::bottomOf(double contentY, double visibleHeight, double contentHeight) {
    return contentY + visibleHeight >= contentHeight - kBottomSlack;
}

// At a caption size of 22 the tag is 12.1; the floor of 10 takes over below about 18.2.
double CaptionOverlay::tagSizeFor(double fontSize) {
    return std::max(fontSize * 0.55, 10.0);
}

double CaptionOverlay::statusSizeFor(double fontSize) {
    return std::max(fontSize * 0.6, 12.0);
}

double CaptionOverlay::originalSizeFor(double fontSize) {
    return std::max(fontSize * 0.7, 11.0);
}

// At 22 this gives 14.3; from 20 down it stays at 13.
double CaptionOverlay::bannerSizeFor(double fontSize) {
    return std::max(fontSize * 0.65, 13.0);
}

} // namespace corvela
