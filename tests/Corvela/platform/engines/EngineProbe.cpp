// Reaches the features of one engine, named by the first argument, and prints what each
// answered, one line each, then ends normally. UnloadableEnginesTest runs it linked as the
// application is (with the engines' stand-ins) and with that engine's library made unloadable:
// a stand-in called before its library was opened would end it with the loader's message.

#include "audio/RecordingEncoder.h"
#include "hub/audio/AudioFileReader.h"
#include "hub/http/HubSession.h"
#include "hub/http/Url.h"
#include "hub/http/UrlError.h"
#include "languages/L10n.h"
#include "llm/EndpointUrl.h"
#include "llm/HttpTransport.h"
#include "markdown/screens/MarkdownParser.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/reminders/IcsReminderStore.h"
#include "platform/secrets/LibsecretBackend.h"
#include "platform/sound/PulseSoundServer.h"
#include "runtime/Clock.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

using namespace corvela;

// The flush after each line keeps what was already said if the process then ends abruptly: stdout
// to a pipe is buffered, and the test compares these lines through a pipe.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Four entry points are tried one after another, so that the failure of one doesn't hide the next.
// They fail in different ways: post() gives back an error value, the two URL helpers an empty
// result, and the hub session throws. Both requests go to the loopback address, so a working
// library sends nothing off the machine.
void reachHttp() {
    pelnor::llm::HttpRequest request;
    request.url = "http://127.0.0.1:9/v1/chat/completions";
    const auto answer = pelnor::llm::HttpTransport(std::chrono::seconds(1)).post(request);
    say("post: " + (answer ? std::string("answered") : answer.error().text));
    // The brackets make an empty host visible: without the library the test expects exactly "host:
    // []".
    say("host: [" + pelnor::llm::url_host("https://api.example.org/v1") + "]");
    say(std::string("hub url: ") +
        (pelnor::speech::Url::parse("https://hub.example.org/a") ? "parsed" : "none"));
    const pelnor::speech::HubSession session;
    pelnor::speech::HubRequest hub;
    hub.url.text = "http://127.0.0.1:9/model.bin";
    hub.timeout = 1;
    try {
        (void)session.data(hub);
        say("hub: answered");
    } catch (const pelnor::speech::UrlError& error) {
        say(std::string("hub: ") + error.what());
    }
}

// A second of a meeting's raw recording, encoded as it is written and as a whole, and read.
void reachMedia() {
    // Declared first, so it is destroyed last: the folder and its files are removed only after the
    // encoder is gone.
    const QTemporaryDir folder;
    const std::filesystem::path pcm = folder.filePath(QStringLiteral("meeting.pcm")).toStdString();
    QFile raw(QString::fromStdString(pcm.string()));
    if (raw.open(QIODevice::WriteOnly)) {
        raw.write(QByteArray(32'000, '\0'));
        // Closed before any encoder opens the path, since bytes still in QFile's buffer would be
        // missing from what they read.
        raw.close();
    }
    const std::filesystem::path m4a = folder.filePath(QStringLiteral("meeting.m4a")).toStdString();
    RecordingEncoder live(pcm, m4a);
    live.grow(16'000);
    live.flush();
    const auto finished = live.finish();
    say("live: " + (finished ? std::string("encoded") : finished.error()));
    // Writes to the same path as the live encoding, so the reader below opens whatever the later
    // of the two left there.
    const auto whole = RecordingEncoder::encode(pcm, m4a);
    say("whole: " + (whole ? std::string("encoded") : whole.error()));
    // The reader reports failure by throwing from its constructor, unlike the encoder's returned
    // errors; uncaught, it would end the probe before its last line.
    try {
        const pelnor::speech::AudioFileReader reader(m4a);
        say("read: opened");
    } catch (const std::exception& error) {
        say(std::string("read: ") + error.what());
    }
}

// The recording is tried even when listing the sources failed, so each call has to cope on its own
// with a library that did not open.
void reachSoundServer() {
    PulseSoundServer server;
    const auto sources = server.sources();
    say("sources: " + (sources ? std::string("listed") : sources.error().message));
    // The callbacks do nothing, as only the opening is of interest. A fragment of 160 frames at
    // 16,000 a second is 10 ms of sound.
    const auto record = server.openRecord({.streamName = "probe",
                                           .sampleRate = 16'000,
                                           .channels = 1,
                                           .fragmentFrames = 160,
                                           .onFrames = [](const float*, std::size_t) {},
                                           .onEnded = [](const SoundServer::Error&) {}});
    say("record: " + (record ? std::string("opened") : record.error().message));
}

// These calls are printed without a reason, only as success or failure. The test expects all three
// to fail when the library cannot be opened.
void reachSecrets() {
    LibsecretBackend secrets;
    say(std::string("read: ") + (secrets.read("probe") ? "answered" : "failed"));
    say(std::string("write: ") + (secrets.write("probe", "value") ? "stored" : "failed"));
    say(std::string("list: ") + (secrets.list() ? "listed" : "failed"));
}

// The heading and the bold text tell parsing from the fallback: the fallback block still shows the
// "#" and "**" as typed, inside one paragraph.
void reachMarkdown() {
    for (const MarkdownBlock& block :
         MarkdownParser::parse(QStringLiteral("# Title **bold**"), {})) {
        say("block: " + block.html.toStdString());
    }
}

// Claims success without opening anything, so that committing a reminder starts no other program
// on the machine.
class NoOpener final : public UrlOpener {
public:
    bool open(const QUrl&) override { return true; }
    bool hasHandler(const QString&) override { return true; }
};

void reachCalendars() {
    const QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("team.ics")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                   "DTSTART:20260101T100000Z\r\nDTEND:20260101T110000Z\r\nSUMMARY:Standup\r\n"
                   "END:VEVENT\r\nEND:VCALENDAR\r\n");
        file.close();
    }
    // The lambdas here and below hold the folder by reference and may be called on each use, so
    // the folder has to outlive both stores.
    IcsCalendarStore calendars([&] { return QStringList{folder.path()}; },
                               [] { return QStringList{}; });
    // The window runs from 1 January 2026, 00:00 UTC, for one day, and the event at 10:00 to 11:00
    // lies inside it. A count of 0 therefore doesn't come from the dates.
    const auto from = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1);
    // Runs the event loop until the coroutine is done, which needs the application object made in
    // main().
    const auto events = QCoro::waitFor(calendars.events(from, from + std::chrono::days(1)));
    say("events: " + std::to_string(events.size()));
    IcsReminderStore reminders(
        std::make_shared<NoOpener>(),
        [&]() -> std::expected<QString, QString> { return folder.path(); }, pelnor::system_clock());
    (void)reminders.save(QStringLiteral("Send the minutes"), QString());
    // The result of save() is dropped; the outcome printed is that of commit().
    const auto committed = reminders.commit();
    say("reminders: " + (committed ? std::string("written") : committed.error().toStdString()));
}

// The sample is in simplified characters that differ from their traditional forms, so unchanged
// output shows that no conversion took place. The language is set for the whole process, which
// does no harm as one run reaches one engine.
void reachChineseConverter() {
    L10n::setLang(QStringLiteral("zh-Hant"));
    say("traditional: " + L10n::traditional(QStringLiteral("会议记录")).toStdString());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Without an argument the name is empty, matches no engine and ends in the usage message.
    const QString engine = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (engine == u"ffmpeg") {
        reachMedia();
    } else if (engine == u"curl") {
        reachHttp();
    } else if (engine == u"pulse") {
        reachSoundServer();
    } else if (engine == u"secret") {
        reachSecrets();
    } else if (engine == u"cmark") {
        reachMarkdown();
    } else if (engine == u"ical") {
        reachCalendars();
    } else if (engine == u"opencc") {
        reachChineseConverter();
    } else {
        std::fprintf(stderr, "usage: engine_probe ffmpeg|curl|pulse|secret|cmark|ical|opencc\n");
        return 2;
    }
    // Printed only once the chosen function has returned, so the test can tell a survived failure
    // from a process that ended inside a call.
    say("still running");
    return 0;
}
