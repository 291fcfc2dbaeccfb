// The research agent's own cost: one run of three steps (8 searches, 3 reads, the answer)
// over a real knowledge base of generated dated records, with a model that answers at once.
// The catalog with outlines and transcript sizes is built afresh for every run.
//
//   bench_research_agent [--records=N] [benchmark flags]
#include "agent/KnowledgeBaseLibrary.h"
#include "agent/Research.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace pelnor;

// Read when the corpus is first built, so it has to be set before the first call of corpus(); a
// later change would alter only the reported counter. Below 3, some of the files that the model
// asks to read are not generated.
std::size_t gRecords = 300;

// Replies in turn: searches, reads, then the answer.
class InstantModel final : public agent::Model {
public:
    bool available() const override { return true; }
    Future<std::string> step(std::string, std::vector<std::string> turns) override {
        static const std::string replies[] = {
            R"({"search": ["budget", "owner", "May", "review", "plan", "risk", "Ann", "team"]})",
            R"({"read": ["2026-01-01 0000 Meeting 0.md", "2026-01-01 0001 Meeting 1.md",
                         "2026-01-01 0002 Meeting 2.md"]})",
            R"({"answer": "Ann [1].", "sources": [{"file": "2026-01-01 0000 Meeting 0.md"}]})"};
        // turns: the two opening turns, one per earlier step, and the step's instruction.
        const auto step = turns.size() - 3;
        // The first step gets 3 turns and so reply 0, the second 4 turns and reply 1, the third 5
        // turns and reply 2. The cap repeats the answer for any later step instead of reading past
        // the array.
        return Future<std::string>::ready_with(replies[std::min<std::size_t>(step, 2)]);
    }
};

struct Corpus {
    fs::path dir;
    std::shared_ptr<KnowledgeBase> kb;
};

// Built on the first call and then shared by both benchmarks and the cleanup in main, so writing
// the files stays outside the timed loops.
Corpus& corpus() {
    static Corpus made = [] {
        std::string pattern = (fs::temp_directory_path() / "pelnor-agent-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real folder name from here on.
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        Corpus c{.dir = pattern};
        const auto project = c.dir / "kb" / "Meetings";
        fs::create_directories(project / "transcripts");
        for (std::size_t i = 0; i < gRecords; ++i) {
            // The padding makes record 0 "2026-01-01 0000 Meeting 0", the name that InstantModel's
            // replies read and cite; change the two together.
            const auto name = std::format("2026-01-01 {:04} Meeting {}", i, i);
            std::ofstream(project / (name + ".md"))
                << std::format("# Meeting {}\n\n## Notes\nAnn reviewed the budget plan for May; "
                               "the team discussed risk {}.\n\n## Decisions\n- Keep the plan.\n",
                               i, i);
            // The transcript shares its record's name before the suffix. Each temporary stream
            // closes at the end of its statement, so the files are complete before the knowledge
            // base is created.
            std::ofstream(project / "transcripts" / (name + " 转写.md")) << std::string(4000, 't');
        }
        c.kb = KnowledgeBase::create((c.dir / "kb").string(), (c.dir / "index").string());
        c.kb->set_active_projects({"Meetings"});
        return c;
    }();
    return made;
}

void BM_ResearchRun(benchmark::State& state) {
    const auto library = std::make_shared<agent::KnowledgeBaseLibrary>(corpus().kb);
    const auto model = std::make_shared<InstantModel>();
    for (auto _ : state) {
        auto answer = agent::research(model, library,
                                      {.question = "Who owns the budget?",
                                       .full_limit = 150000,
                                       .total_limit = 600000,
                                       .file_limit = 200000})
                          .get();
        // A run that ends early or takes another number of steps would time different work, so it
        // is reported as an error.
        if (!answer || answer->steps != 3) {
            state.SkipWithError("the run did not end with the answer");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    state.counters["records"] = static_cast<double>(gRecords);
}
BENCHMARK(BM_ResearchRun)->Unit(benchmark::kMillisecond);

void BM_Catalog(benchmark::State& state) {
    const agent::KnowledgeBaseLibrary library(corpus().kb);
    for (auto _ : state) {
        auto entries = library.catalog();
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_Catalog)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--records=")) {
            // 10 is the length of "--records=", so "--records=50" gives 50; text that is no number
            // gives 0.
            gRecords = std::strtoul(argv[i] + 10, nullptr, 10);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    // Takes the library's own flags out of rest and lowers count to match.
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With ec passed, a failed removal does not throw, and the exit code stays 0.
    fs::remove_all(corpus().dir, ec);
    return 0;
}
