// The caption overlay of the program on a live meeting: the program's own panel and end window
// (made by the shell on the whole controller), a headless PulseAudio daemon whose microphone
// hears espeak-ng speech, the real classic recognizer and the tiny generated diarizer.
#include "shell/AppDelegate.h"
#include "shell/PelnorApp.h"

#include "captions/screens/CaptionPanel.h"
#include "recognition/CaptionModel.h"
#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "records/screens/RecordExport.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "LiveMeetingFixture.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// The visible item named `name` in any of the program's windows (the rename popover is a
// window of its own), depth first.
QQuickItem* shownItem(const QString& name) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible()) {
            continue;
        }
        std::vector<QQuickItem*> items{quick->contentItem()};
        while (!items.empty()) {
            QQuickItem* item = items.back();
            items.pop_back();
            if (item->objectName() == name && item->isVisible()) {
                return item;
            }
            for (QQuickItem* child : item->childItems()) {
                items.push_back(child);
            }
        }
    }
    return nullptr;
}

QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A left click at the centre of the shown, enabled item `name`; false when there is none.
bool click(const QString& name) {
    QQuickItem* item = shownItem(name);
    if (!item || !item->isEnabled()) {
        return false;
    }
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
    return true;
}

// The row at the top edge of the caption list: its index, its line and where it stands in the
// list's viewport.
struct TopRow {
    int index = -1;
    int lineId = 0;
    double y = 0;
    bool operator==(const TopRow&) const = default;
};

TopRow topRow(QQuickItem* list) {
    const double contentY = list->property("contentY").toDouble();
    TopRow top;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, top.index), Q_ARG(qreal, 1.0),
                              Q_ARG(qreal, contentY + 1));
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                              Q_ARG(int, top.index));
    if (row) {
        top.lineId = row->property("lineId").toInt();
        top.y = row->mapToItem(list, QPointF(0, 0)).y();
    }
    return top;
}

bool atNewest(QQuickItem* list) {
    return list->property("contentY").toDouble() - list->property("originY").toDouble() +
               list->height() >=
           list->property("contentHeight").toDouble() - 1;
}

class OverlayLive : public test::LiveMeetingFixture {
protected:
    void SetUp() override {
        installDiarizer();
        LiveMeetingFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const char* sentences[] = {"Good morning, the meeting will start at nine.",
                                   "Please bring the budget report tomorrow.",
                                   "Thank you, I will send the agenda tonight.",
                                   "See you all on Friday."};
        for (int i = 0; i < 4; ++i) {
            speech.push_back(say("line" + std::to_string(i), sentences[i]));
            ASSERT_FALSE(speech.back().empty());
        }
    }
    void TearDown() override {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished();
        }
        app.reset();
        delegate.reset();
        LiveMeetingFixture::TearDown();
    }

    Services services() {
        Services made = LiveMeetingFixture::services(QStringLiteral("mic"));
        made.settings->setValue("defaultLanguage", QStringLiteral("en"));
        return made;
    }
    Engine& engine() { return delegate->engine(); }
    // The committed lines the overlay shows, as rows of its list: (row, line id).
    std::vector<std::pair<int, int>> lineRows() const {
        std::vector<std::pair<int, int>> rows;
        for (int index = 0;
             QQuickItem* row = shownItem(QStringLiteral("caption-row-%1").arg(index)); ++index) {
            const int id = row->property("lineId").toInt();
            if (id > 0 && !row->property("isStatus").toBool()) {
                rows.emplace_back(index, id);
            }
        }
        return rows;
    }
    // Plays the speech into the microphone, then waits until the recognizer has caught up
    // with it.
    void speak() {
        ASSERT_TRUE(play(engine(), "paplay -d micsink '" + speech[0] +
                                       "' && sleep 3 && paplay -d "
                                       "micsink '" +
                                       speech[1] + "' && sleep 3 && paplay -d micsink '" +
                                       speech[2] + "' && sleep 3 && paplay -d micsink '" +
                                       speech[3] + "'"));
        ASSERT_TRUE(caughtUp(engine(), 3));
    }

    std::vector<std::string> speech;
    // Speech played while the test goes on.
    QProcess player;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<PelnorApp> app;
};

TEST_F(OverlayLive, SpokenLinesAreCaptionedNamedPickedAndSavedFromTheOverlay) {
    delegate = std::make_unique<AppDelegate>(services());
    engine().speakers().applySpeakerSettings();
    ASSERT_TRUE(waitUntil([&] { return !engine().speakers().loadTask().running(); }));
    ASSERT_TRUE(engine().speakers().speakerTagger());
    // A loaded machine runs the diarizer behind the sound: the lines wait for it.
    engine().speakers().speakerTagger()->setPatient(true);
    app = std::make_unique<PelnorApp>(*delegate, false);
    CaptionPanel* panel = app->captionPanel();
    ASSERT_TRUE(panel && panel->window());
    QQuickWindow* window = panel->window();

    ASSERT_TRUE(QCoro::waitFor(engine().startSession(QStringLiteral("Weekly"), false)));
    app->shown();
    panel->show();
    // Room for every line: the user makes the panel taller.
    window->resize(900, 320);
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    ASSERT_TRUE(listening(engine()));

    speak();
    if (HasFatalFailure()) {
        return;
    }
    // The committed lines are the rows of the overlay's list, in order, with their text.
    const CaptionModel& captions = engine().captions().captions();
    const auto rows = lineRows();
    ASSERT_EQ(rows.size(), captions.archive.size());
    std::vector<int> ids;
    std::vector<QString> texts;
    for (const auto& [row, id] : rows) {
        ids.push_back(id);
        texts.push_back(captions.archive.at(id));
        const QQuickItem* text = shownItem(QStringLiteral("caption-text-%1").arg(row));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("text").toString(), captions.archive.at(id));
        EXPECT_FALSE(text->property("text").toString().isEmpty());
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_FALSE(shownItem(QStringLiteral("captions-waiting")));

    // The diarizer told who said the first line: its row carries the speaker's tag.
    const int first = rows.front().first;
    QQuickItem* tag = shownItem(QStringLiteral("speaker-tag-%1").arg(first));
    ASSERT_TRUE(tag) << "the first line's speaker has a tag";
    ASSERT_TRUE(captions.speakers.contains(rows.front().second));
    const int slot = captions.speakers.at(rows.front().second);
    EXPECT_TRUE(tag->property("text").toString().startsWith(u'S'))
        << tag->property("text").toString().toStdString();

    // A click on the tag, a typed name and Return name the speaker.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(tag));
    ASSERT_TRUE(waitUntil([] { return shownItem(QStringLiteral("speaker-name-field")); }));
    QQuickItem* field = shownItem(QStringLiteral("speaker-name-field"));
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    for (const char c : std::string("Ana")) {
        QTest::keyClick(static_cast<QWindow*>(field->window()), c);
    }
    QTest::keyClick(static_cast<QWindow*>(field->window()), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return captions.speakerName(slot) == "Ana"; }));
    // A name new to the meeting may offer to remember the voice, the captions held from the
    // popover on into the offer: not now.
    const auto held = [&] {
        return engine().captions().captionHolds().contains(CaptionHold::prompt);
    };
    ASSERT_TRUE(waitUntil(
        [&] { return !held() || shownItem(QStringLiteral("speaker-voice-not-now")) != nullptr; }));
    if (held()) {
        ASSERT_TRUE(click(QStringLiteral("speaker-voice-not-now")));
    }
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* shown = shownItem(QStringLiteral("speaker-tag-%1").arg(first));
        return shown && shown->property("text") == "Ana";
    }));
    ASSERT_TRUE(waitUntil([&] { return !held(); }));

    // A drag across three rows and Ctrl+C copy them, each line under its speaker's name.
    const auto now = lineRows();
    ASSERT_GE(now.size(), 3u);
    const QPoint from = centreOf(shownItem(QStringLiteral("caption-row-%1").arg(now[0].first)));
    const QPoint to = centreOf(shownItem(QStringLiteral("caption-row-%1").arg(now[2].first)));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(window, from + (to - from) * step / 8);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(waitUntil([] { return shownItem(QStringLiteral("pick-bar")) != nullptr; }));
    QString expected;
    QString speaker;
    for (int i = 0; i < 3; ++i) {
        if (QQuickItem* shown = shownItem(QStringLiteral("speaker-tag-%1").arg(now[i].first))) {
            speaker = shown->property("text").toString();
        }
        expected += (i > 0 ? QStringLiteral("\n") : QString()) + speaker + QStringLiteral(": ") +
                    captions.archive.at(now[i].second);
    }
    EXPECT_TRUE(expected.startsWith(u"Ana: "));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    ASSERT_TRUE(waitUntil([] { return shownItem(QStringLiteral("pick-bar")) == nullptr; }));

    // Reading back while the meeting goes on: a shorter panel, whose list holds half its
    // lines, is scrolled up with the wheel while two more sentences are spoken.
    QQuickItem* list = shownItem(QStringLiteral("captions-list"));
    ASSERT_TRUE(list);
    const double content = list->property("contentHeight").toDouble();
    window->resize(900, window->height() - qRound(list->height()) + qRound(content / 2));
    ASSERT_TRUE(waitUntil([&] { return list->height() < content * 0.6; }));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(daemon.server()));
    player.setProcessEnvironment(environment);
    player.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QString::fromStdString("paplay -d micsink '" + speech[1] +
                                         "' && sleep 3 && paplay -d micsink '" + speech[2] + "'")});
    ASSERT_TRUE(player.waitForStarted());
    // The captions of the new speech bring the newest line into view.
    ASSERT_TRUE(waitUntil([&] { return atNewest(list); }));
    const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QWheelEvent up(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, 120 * 10), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &up);
    ASSERT_TRUE(waitUntil([] { return shownItem(QStringLiteral("captions-latest")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
    EXPECT_TRUE(engine().captions().captionHolds().contains(CaptionHold::reading));
    EXPECT_FALSE(atNewest(list));
    const double readAt = list->property("contentY").toDouble();
    const TopRow reading = topRow(list);
    ASSERT_GE(reading.index, 0) << "a row stands at the top";
    const int shownRows = list->property("count").toInt();
    const std::size_t heard = captions.archive.size();
    // Each new line the recognizer commits leaves the view where the user scrolled it.
    std::size_t checked = heard;
    ASSERT_TRUE(waitUntil([&] {
        if (captions.archive.size() > checked) {
            checked = captions.archive.size();
            EXPECT_EQ(topRow(list), reading) << checked;
            EXPECT_EQ(list->property("contentY").toDouble(), readAt) << checked;
        }
        return player.state() == QProcess::NotRunning && captions.archive.size() > heard;
    })) << "the sentences spoken while reading are committed";
    EXPECT_EQ(player.exitCode(), 0);
    ASSERT_TRUE(caughtUp(engine(), heard + 1));
    EXPECT_EQ(list->property("count").toInt(), shownRows) << "the shown lines are held";
    EXPECT_EQ(topRow(list), reading);
    EXPECT_EQ(list->property("contentY").toDouble(), readAt);

    // "Latest" shows the lines that came meanwhile, the newest in view.
    ASSERT_TRUE(click(QStringLiteral("captions-latest")));
    EXPECT_FALSE(engine().captions().captionHolds().contains(CaptionHold::reading));
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() > shownRows; }));
    ASSERT_TRUE(waitUntil([&] { return atNewest(list); }));
    EXPECT_FALSE(shownItem(QStringLiteral("captions-latest")));
    const int newestId = captions.archive.rbegin()->first;
    bool newestShown = false;
    for (int index = list->property("count").toInt() - 1; index >= 0 && !newestShown; --index) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, index));
        if (row && row->property("lineId").toInt() == newestId) {
            const QRectF inList =
                row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            newestShown = inList.top() >= 0 && inList.bottom() <= list->height() + 1;
        }
    }
    EXPECT_TRUE(newestShown) << "the newest committed line is in view";

    // End from the overlay: listening pauses, the banner covers the captions and the end
    // form stands 12 under the panel, on its screen.
    QString end;
    for (const char* form : {"wide", "medium", "narrow"}) {
        if (shownItem(QStringLiteral("overlay-%1-end").arg(QLatin1String(form)))) {
            end = QStringLiteral("overlay-%1-end").arg(QLatin1String(form));
        }
    }
    ASSERT_TRUE(click(end));
    EXPECT_TRUE(engine().session().pausedForEnding());
    ASSERT_TRUE(waitUntil([] { return shownItem(QStringLiteral("captions-paused")) != nullptr; }));
    QQuickWindow* endWindow = app->window(QStringLiteral("end"));
    ASSERT_TRUE(endWindow);
    ASSERT_TRUE(waitUntil([&] { return endWindow->isExposed(); }));
    const QRect overlayFrame = window->geometry();
    const QRect endFrame = endWindow->geometry();
    EXPECT_EQ(endWindow->screen(), window->screen());
    EXPECT_FALSE(endFrame.intersects(overlayFrame));
    EXPECT_TRUE(endFrame.top() == overlayFrame.bottom() + 1 + 12 ||
                endFrame.bottom() + 1 + 12 == overlayFrame.top())
        << "overlay " << overlayFrame.y() << "+" << overlayFrame.height() << ", end form "
        << endFrame.y() << "+" << endFrame.height();
    EXPECT_TRUE(window->screen()->availableGeometry().contains(endFrame));

    // Saved: the record keeps every line with its text and the name given in the overlay.
    ASSERT_TRUE(waitUntil([] { return shownItem(QStringLiteral("end-save")) != nullptr; }));
    ASSERT_TRUE(click(QStringLiteral("end-save")));
    ASSERT_TRUE(waitUntil([&] { return !engine().eventActive(); }));
    ASSERT_TRUE(waitUntil([&] { return !engine().session().savingTask().running(); }));
    const QString project = engine().knowledge().kbRoot() + QStringLiteral("/Weekly");
    QStringList saved;
    for (const QString& name : QDir(project).entryList({QStringLiteral("*.md")}, QDir::Files)) {
        if (RecordExport::isRecordFileName(name)) {
            saved << name;
        }
    }
    ASSERT_EQ(saved.size(), 1) << saved.join(u',').toStdString();
    const auto files =
        RecordFiles::locate(engine().knowledge().kbRoot(), QStringLiteral("Weekly"), saved.front());
    ASSERT_TRUE(files);
    QFile json(files->json);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << files->json.toStdString();
    const auto record = TranscriptRecord::fromJson(json.readAll());
    ASSERT_TRUE(record) << record.error().toStdString();
    // The line still recognized at the end is saved after them.
    ASSERT_GE(record->lines.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(record->lines[i].text, texts[i]) << i;
    }
    EXPECT_EQ(record->lines[0].speaker, QStringLiteral("Ana"));
    EXPECT_FALSE(endWindow->isVisible()) << "the end form closes with the meeting";
    EXPECT_FALSE(window->isVisible()) << "the overlay goes with it";
}

} // namespace
} // namespace corvela
