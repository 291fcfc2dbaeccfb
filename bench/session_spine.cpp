// The main-thread cost of one final line through the live transcript's spine at the end of a
// 3-hour meeting (2,700 lines, one every 4 s): the vocabulary corrector and the hot-word
// respelling, the caption model, the "[asr] " log line, the notes and questions feed and, every
// fifth line, the transcript handed to the knowledge base's live text, with the main-thread
// work the line queues (run before the next line is timed). The controller is
// built whole in a temporary home, as in its tests. The goal is well under 1 ms per line.
#include "languages/Vocabulary.h"
#include "session/Engine.h"

#include "TempHome.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kLines = 2700;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_session_spine";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

QString line(int i) {
    return QStringLiteral("about item %1 the review of the onboarding plan is due before friday "
                          "and cleo takes it with the kubernates migration")
        .arg(i);
}

// A global vocabulary of 60 terms, a third with misheard forms.
QString vocabulary() {
    QString text;
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("Term%1").arg(i);
        if (i % 3 == 0) {
            text += QStringLiteral(" | term %1, tarm%1").arg(i);
        }
        text += u'\n';
    }
    return text + QStringLiteral("Kubernetes | kubernates\nCleo\n");
}

void BM_CommitFinalLineAfter2700(benchmark::State& state) {
    app();
    corvela::test::TempHome home;
    corvela::Engine engine(home.services());
    engine.vocabulary().setGlobalVocabulary(corvela::Vocabulary::parse(vocabulary()));
    corvela::CaptionControl& captions = engine.captions();
    for (int i = 0; i < kLines; ++i) {
        captions.handleTranscriptEvent(corvela::TranscriptEvent::Final{line(i)});
        home.clock->advance(std::chrono::seconds(4));
    }
    QCoreApplication::processEvents();
    int next = kLines;
    for (auto _ : state) {
        captions.handleTranscriptEvent(corvela::TranscriptEvent::Final{line(next++)});
        // What the line queued for the main thread runs within the line's time.
        QCoreApplication::processEvents();
    }
    state.counters["lines"] = static_cast<double>(next);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CommitFinalLineAfter2700)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace
