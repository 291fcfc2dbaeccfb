// The knowledge base at size: a generated corpus of mixed Chinese and English documents
// (20,000 by default, five chunks each), indexed from nothing, rescanned unchanged, searched
// by keywords beside SQLite FTS5's bm25() on the same tokens and queries, and searched
// hybrid with 384-dimension vectors on every chunk (real time: the query waits on the
// vector scan's threads) beside a bare read of the same vectors by as many threads (goal:
// within 1.5 of it). The rescan stands beside a bare readdir/fstatat walk of the same tree,
// on one thread and on one thread a project folder as the rescan walks (goal: within 1.5 of
// the latter).
// The memory of the knowledge base, without and with its vectors, is measured in a fresh
// process of this program, so that nothing else this run holds is counted: the resident
// figure once opened, the peak while opening, and the peak of the first build from nothing;
// "peak_over_resident" is the goal's figure (at most 1.2).
//
//   bench_kb_search [--docs=N] [benchmark flags]
#include "kb/IndexJson.h"
#include "kb/KnowledgeBase.h"
#include "kb/ProjectFiles.h"
#include "kb/Tokenize.h"
#include "runtime/Runtime.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <format>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pelnor::KnowledgeBase;

std::size_t gDocuments = 20000;
constexpr std::size_t kProjects = 20;
constexpr uint32_t kDims = 384;

struct Corpus {
    fs::path dir;
    std::shared_ptr<KnowledgeBase> kb;
    std::vector<std::string> queries;
    double indexSeconds = 0;
    std::size_t chunks = 0;
};

std::string english_word(std::mt19937_64& rng) {
    static const char* syllables[] = {"ka", "lo", "mi",  "ren", "tu",  "sa", "vel", "do", "pri",
                                      "na", "go", "che", "bo",  "lin", "ta", "mer", "qu", "ex"};
    std::string word;
    const int parts = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < parts; ++i) {
        word += syllables[rng() % std::size(syllables)];
    }
    return word;
}

std::string chinese_run(std::mt19937_64& rng, int chars) {
    std::string out;
    for (int i = 0; i < chars; ++i) {
        // The 2,500 most used ideographs sit low in the block; a narrow range gives the
        // overlaps of real text.
        char32_t c = 0x4E00 + static_cast<char32_t>(rng() % 2500);
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string paragraph(std::mt19937_64& rng, bool chinese) {
    std::string text;
    if (chinese) {
        while (text.size() < 900) { // about 300 characters
            text += chinese_run(rng, 4 + static_cast<int>(rng() % 12));
            text += rng() % 4 == 0 ? " " + english_word(rng) + " " : "，";
        }
        text += "。";
    } else {
        while (text.size() < 420) {
            text += english_word(rng);
            text += rng() % 9 == 0 ? ". " : " ";
        }
    }
    return text;
}

Corpus& corpus() {
    static Corpus* shared = [] {
        auto* c = new Corpus;
        c->dir = fs::temp_directory_path() / std::format("pelnor-kb-bench-{}", ::getpid());
        fs::remove_all(c->dir);
        std::mt19937_64 rng(42);
        for (std::size_t d = 0; d < gDocuments; ++d) {
            const bool chinese = d % 2 == 0;
            std::string doc = "# " + (chinese ? chinese_run(rng, 6) : english_word(rng)) + "\n";
            for (int s = 0; s < 5; ++s) {
                doc += "## " + (chinese ? chinese_run(rng, 4) : english_word(rng)) + "\n";
                doc += paragraph(rng, chinese) + "\n\n";
            }
            fs::path file = c->dir / "docs" / std::format("p{:02}", d % kProjects) /
                            std::format("doc{:05}.md", d);
            fs::create_directories(file.parent_path());
            std::FILE* out = std::fopen(file.c_str(), "wb");
            std::fwrite(doc.data(), 1, doc.size(), out);
            std::fclose(out);
        }
        for (int q = 0; q < 64; ++q) {
            c->queries.push_back(q % 2 == 0 ? chinese_run(rng, 2 + q % 3)
                                            : english_word(rng) + " " + english_word(rng));
        }
        auto start = std::chrono::steady_clock::now();
        c->kb = KnowledgeBase::create((c->dir / "docs").string(), (c->dir / "index").string());
        c->indexSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        c->chunks = c->kb->view()->size();
        std::printf("corpus: %zu documents, %zu chunks, indexed from nothing in %.2f s\n",
                    gDocuments, c->chunks, c->indexSeconds);
        return c;
    }();
    return *shared;
}

// Every sample scans, chunks and indexes the whole corpus into an empty index folder, so that
// repetitions give real samples.
void BM_IndexFromNothing(benchmark::State& state) {
    Corpus& c = corpus();
    const fs::path indexDir = c.dir / "index-from-nothing";
    for (auto _ : state) {
        fs::remove_all(indexDir);
        auto start = std::chrono::steady_clock::now();
        auto kb = KnowledgeBase::create((c.dir / "docs").string(), indexDir.string());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(kb);
    }
    fs::remove_all(indexDir);
    state.counters["chunks"] = static_cast<double>(c.chunks);
}
BENCHMARK(BM_IndexFromNothing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
uint64_t status_kib(std::string_view field) {
    std::FILE* in = std::fopen("/proc/self/status", "r");
    char line[256];
    uint64_t kib = 0;
    while (in && std::fgets(line, sizeof line, in)) {
        std::string_view text(line);
        if (text.starts_with(field) && text.size() > field.size() && text[field.size()] == ':') {
            kib = std::strtoull(line + field.size() + 1, nullptr, 10);
        }
    }
    if (in) {
        std::fclose(in);
    }
    return kib;
}

// The child's side: opens the stored indexes under `dir` as the application does at start
// (or, with `build`, builds them from nothing into a folder of its own), and prints the
// resident memory before, after and at its peak (KiB).
int report_resident(const fs::path& dir, bool build) {
    const uint64_t before = status_kib("VmRSS");
    const fs::path index = dir / (build ? "index-built-in-child" : "index");
    if (build) {
        fs::remove_all(index);
    }
    auto kb = build ? KnowledgeBase::create((dir / "docs").string(), index.string())
                    : KnowledgeBase::cached((dir / "docs").string(), index.string());
    auto hits = kb->search("kalo", 10);
    benchmark::DoNotOptimize(hits);
    std::printf("%" PRIu64 " %" PRIu64 " %" PRIu64 " %zu\n", before, status_kib("VmRSS"),
                status_kib("VmHWM"), kb->view()->size());
    if (build) {
        kb.reset();
        fs::remove_all(index);
    }
    return 0;
}

// Resident memory that the opened knowledge base holds (chunk texts, keyword postings,
// vectors, and what the allocator keeps of its loading), in MB beside the chunk count.
void measure_resident(benchmark::State& state, bool build = false) {
    Corpus& c = corpus();
    const std::string command = std::format("'/proc/{}/exe' --{}-of='{}'", ::getpid(),
                                            build ? "build" : "resident", c.dir.string());
    for (auto _ : state) {
        std::FILE* child = ::popen(command.c_str(), "r");
        unsigned long long before = 0;
        unsigned long long after = 0;
        unsigned long long peak = 0;
        std::size_t chunks = 0;
        const bool read =
            child && std::fscanf(child, "%llu %llu %llu %zu", &before, &after, &peak, &chunks) == 4;
        if (child) {
            ::pclose(child);
        }
        if (!read || chunks != c.chunks) {
            state.SkipWithError("the measuring process did not open the corpus");
            return;
        }
        state.counters["resident_MB"] = static_cast<double>(after - before) * 1024 / 1e6;
        state.counters["peak_MB"] = static_cast<double>(peak - before) * 1024 / 1e6;
        state.counters["chunks"] = static_cast<double>(chunks);
        state.counters["peak_over_resident"] = static_cast<double>(peak - before) /
                                               static_cast<double>(std::max(after - before, 1ull));
    }
}

void BM_ResidentWithoutVectors(benchmark::State& state) {
    measure_resident(state);
}
BENCHMARK(BM_ResidentWithoutVectors)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FirstBuildWithoutVectors(benchmark::State& state) {
    measure_resident(state, true);
}
BENCHMARK(BM_FirstBuildWithoutVectors)->Iterations(1)->Unit(benchmark::kSecond);

// What any rescan must do at least: list every folder of the tree and read each entry's
// attributes, with no knowledge base around it.
std::size_t bare_walk(int folder) {
    std::size_t files = 0;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        struct stat attributes{};
        if (::fstatat(::dirfd(listing), entry->d_name, &attributes, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(attributes.st_mode)) {
            const int child =
                ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) {
                files += bare_walk(child);
            }
        } else {
            ++files;
        }
    }
    ::closedir(listing);
    return files;
}

void BM_BareWalkOfTheSameTree(benchmark::State& state) {
    Corpus& c = corpus();
    for (auto _ : state) {
        const std::size_t files =
            bare_walk(::open((c.dir / "docs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (files != gDocuments) {
            state.SkipWithError("the walk missed documents");
        }
    }
}
BENCHMARK(BM_BareWalkOfTheSameTree)->Unit(benchmark::kMillisecond);

// The same walk with the rescan's own parallelism, the anchor of BM_RescanUnchanged: the
// root listed, then each project folder walked on a thread of the same pool as the rescan's.
void BM_BareParallelWalkOfTheSameTree(benchmark::State& state) {
    Corpus& c = corpus();
    const fs::path root = c.dir / "docs";
    for (auto _ : state) {
        std::vector<pelnor::Future<std::size_t>> walks;
        DIR* listing = ::opendir(root.c_str());
        while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
            const std::string_view name(entry->d_name);
            struct stat attributes{};
            if (name == "." || name == ".." ||
                ::fstatat(::dirfd(listing), entry->d_name, &attributes, 0) != 0 ||
                !S_ISDIR(attributes.st_mode)) {
                continue;
            }
            const int folder =
                ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                walks.push_back(pelnor::spawn_blocking([folder] { return bare_walk(folder); }));
            }
        }
        if (listing) {
            ::closedir(listing);
        }
        std::size_t files = 0;
        for (auto& walk : walks) {
            files += walk.get().value_or(0);
        }
        if (files != gDocuments) {
            state.SkipWithError("the walk missed documents");
        }
    }
}
BENCHMARK(BM_BareParallelWalkOfTheSameTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescanUnchanged(benchmark::State& state) {
    Corpus& c = corpus();
    for (auto _ : state) {
        bool changed = c.kb->rescan();
        if (changed) {
            state.SkipWithError("the rescan of an unchanged tree found changes");
        }
    }
}
// Real time: the project folders are walked on threads of their own.
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bm25Top10(benchmark::State& state) {
    Corpus& c = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        auto hits = c.kb->search(c.queries[i++ % c.queries.size()], 10);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Bm25Top10)->Unit(benchmark::kMillisecond);

// A transcript update during a meeting: the live chunks are cut again and the view is
// made with them, beside every project chunk.
void BM_SetLiveText(benchmark::State& state) {
    Corpus& c = corpus();
    std::mt19937_64 rng(7);
    std::string transcript;
    for (int i = 0; i < 12; ++i) {
        transcript += paragraph(rng, i % 2 == 0) + "\n\n";
    }
    for (auto _ : state) {
        c.kb->set_live_text(transcript);
    }
    c.kb->set_live_text("");
}
BENCHMARK(BM_SetLiveText)->Unit(benchmark::kMillisecond);

// FTS5 over the same chunks, each stored as its tokens (this system's tokenizer) so that
// both do the same matching work; queries are the OR of the same tokens.
struct Fts {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    sqlite3_stmt* byRank = nullptr; // the same ranking through FTS5's own "rank" column
    std::vector<std::string> matches;
};

std::string joined_tokens(std::string_view text) {
    std::string out;
    for (const std::string& token : pelnor::kb::tokenize(text)) {
        out += token;
        out.push_back(' ');
    }
    return out;
}

Fts& fts() {
    static Fts* shared = [] {
        auto* f = new Fts;
        Corpus& c = corpus();
        sqlite3_open(":memory:", &f->db);
        sqlite3_exec(f->db, "CREATE VIRTUAL TABLE chunks USING fts5(body, tokenize='unicode61')",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(f->db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(f->db, "INSERT INTO chunks(body) VALUES (?)", -1, &insert, nullptr);
        auto view = c.kb->view();
        for (uint32_t i = 0; i < view->size(); ++i) {
            const auto& chunk = view->chunk(i);
            std::string body = joined_tokens(chunk.heading.str() + "\n" + chunk.text.str());
            sqlite3_bind_text(insert, 1, body.c_str(), static_cast<int>(body.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(f->db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(f->db,
                           "SELECT rowid, bm25(chunks) FROM chunks WHERE chunks MATCH ? "
                           "ORDER BY bm25(chunks) LIMIT 10",
                           -1, &f->query, nullptr);
        sqlite3_prepare_v2(f->db,
                           "SELECT rowid, rank FROM chunks WHERE chunks MATCH ? "
                           "ORDER BY rank LIMIT 10",
                           -1, &f->byRank, nullptr);
        for (const std::string& q : c.queries) {
            std::string match;
            for (const std::string& token : pelnor::kb::tokenize(q)) {
                match += (match.empty() ? "\"" : " OR \"") + token + "\"";
            }
            f->matches.push_back(match);
        }
        return f;
    }();
    return *shared;
}

void run_fts(benchmark::State& state, sqlite3_stmt* query) {
    Fts& f = fts();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& match = f.matches[i++ % f.matches.size()];
        sqlite3_bind_text(query, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            ++rows;
        }
        sqlite3_reset(query);
        benchmark::DoNotOptimize(rows);
    }
}

void BM_Fts5Bm25Top10(benchmark::State& state) {
    run_fts(state, fts().query);
}
BENCHMARK(BM_Fts5Bm25Top10)->Unit(benchmark::kMillisecond);

// The goal stands beside whichever of the two FTS5 forms is faster.
void BM_Fts5RankTop10(benchmark::State& state) {
    run_fts(state, fts().byRank);
}
BENCHMARK(BM_Fts5RankTop10)->Unit(benchmark::kMillisecond);

// Answers query embeddings at once with a fixed pseudo-random unit vector per text.
class BenchEmbedding : public pelnor::LocalEmbedding {
public:
    std::string id() const override { return "bench-384"; }
    pelnor::Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                          pelnor::EmbedKind) override {
        std::vector<std::vector<float>> out;
        for (const std::string& text : texts) {
            out.push_back(unit_vector(std::hash<std::string>{}(text)));
        }
        return pelnor::Future<std::vector<std::vector<float>>>::ready_with(std::move(out));
    }
    static std::vector<float> unit_vector(uint64_t seed) {
        std::mt19937_64 rng(seed);
        std::normal_distribution<float> normal;
        std::vector<float> v(kDims);
        double sum = 0;
        for (float& x : v) {
            x = normal(rng);
            sum += double(x) * x;
        }
        for (float& x : v) {
            x = static_cast<float>(x / std::sqrt(sum));
        }
        return v;
    }
};

// The corpus reopened with a 384-dimension vector on every chunk, as after a full pass.
std::shared_ptr<KnowledgeBase> embedded() {
    static std::shared_ptr<KnowledgeBase> shared = [] {
        Corpus& c = corpus();
        uint64_t seed = 1;
        for (std::size_t p = 0; p < kProjects; ++p) {
            fs::path indexDir = c.dir / "index" / std::format("p{:02}", p);
            auto index = pelnor::kb::read_index_file(indexDir, indexDir.filename().string());
            if (!index) {
                throw std::runtime_error("an index of the corpus did not read back");
            }
            for (auto& chunk : index->chunks) {
                chunk.vec = BenchEmbedding::unit_vector(seed++);
            }
            index->embed_model = "bench-384";
            pelnor::kb::write_file(indexDir / "index.json", pelnor::kb::index_to_json(*index));
        }
        auto kb = KnowledgeBase::cached((c.dir / "docs").string(), (c.dir / "index").string());
        kb->set_embedder(std::make_shared<BenchEmbedding>());
        return kb;
    }();
    return shared;
}

// The floor of the vector scan: the same vectors' bytes read once by as many threads as the
// scan uses, the caller among them, with no scoring. The workers wait at a barrier between
// samples, so that their start is not counted.
class BareVectorRead {
public:
    explicit BareVectorRead(const pelnor::SearchView& view) {
        std::vector<std::span<const float>> runs;
        for (uint32_t i = 0; i < view.size(); ++i) {
            const auto& vec = view.chunk(i).vec;
            if (vec.empty()) {
                continue;
            }
            if (!runs.empty() && runs.back().data() + runs.back().size() == vec.data()) {
                runs.back() = {runs.back().data(), runs.back().size() + vec.size()};
            } else {
                runs.emplace_back(vec.data(), vec.size());
            }
            floats_ += vec.size();
        }
        const unsigned threads = thread_count();
        shares_.resize(threads);
        std::size_t run = 0;
        std::size_t taken = 0;
        for (unsigned t = 0; t < threads; ++t) {
            std::size_t want = floats_ * (t + 1) / threads - floats_ * t / threads;
            while (want > 0 && run < runs.size()) {
                const std::size_t n = std::min(want, runs[run].size() - taken);
                shares_[t].emplace_back(runs[run].data() + taken, n);
                want -= n;
                taken += n;
                if (taken == runs[run].size()) {
                    ++run;
                    taken = 0;
                }
            }
        }
        sums_.resize(threads);
        for (unsigned t = 1; t < threads; ++t) {
            workers_.emplace_back([this, t](std::stop_token stop) {
                for (;;) {
                    start_.arrive_and_wait();
                    if (stop.stop_requested()) {
                        return;
                    }
                    sums_[t] = read_share(t);
                    done_.arrive_and_wait();
                }
            });
        }
    }
    ~BareVectorRead() {
        for (auto& worker : workers_) {
            worker.request_stop();
        }
        start_.arrive_and_wait();
    }

    [[nodiscard]] std::size_t bytes() const { return floats_ * sizeof(float); }
    [[nodiscard]] unsigned threads() const { return static_cast<unsigned>(shares_.size()); }

    // Every byte once; what comes back depends on all of them, so that no read is left out.
    uint32_t read() {
        start_.arrive_and_wait();
        sums_[0] = read_share(0);
        done_.arrive_and_wait();
        uint32_t mixed = 0;
        for (uint32_t sum : sums_) {
            mixed ^= sum;
        }
        return mixed;
    }

private:
    using Lanes = uint32_t __attribute__((vector_size(32)));

    static unsigned thread_count() { return std::max(1u, std::thread::hardware_concurrency()); }

    uint32_t read_share(unsigned t) const {
        Lanes a{};
        Lanes b{};
        Lanes c{};
        Lanes d{};
        uint32_t rest = 0;
        for (std::span<const float> part : shares_[t]) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(part.data());
            const std::size_t size = part.size_bytes();
            std::size_t i = 0;
            for (; i + 4 * sizeof(Lanes) <= size; i += 4 * sizeof(Lanes)) {
                Lanes x;
                Lanes y;
                Lanes z;
                Lanes w;
                std::memcpy(&x, bytes + i, sizeof x);
                std::memcpy(&y, bytes + i + sizeof x, sizeof y);
                std::memcpy(&z, bytes + i + 2 * sizeof x, sizeof z);
                std::memcpy(&w, bytes + i + 3 * sizeof x, sizeof w);
                a ^= x;
                b ^= y;
                c ^= z;
                d ^= w;
            }
            for (; i < size; ++i) {
                rest += bytes[i];
            }
        }
        const Lanes all = a ^ b ^ c ^ d;
        for (std::size_t lane = 0; lane < sizeof(Lanes) / sizeof(uint32_t); ++lane) {
            rest ^= all[lane];
        }
        return rest;
    }

    std::size_t floats_ = 0;
    std::vector<std::vector<std::span<const float>>> shares_;
    std::vector<uint32_t> sums_;
    std::barrier<> start_{thread_count()};
    std::barrier<> done_{thread_count()};
    std::vector<std::jthread> workers_;
};

// The anchor of BM_HybridSearch384: read the goal as that figure over this one.
void BM_BareReadOfTheVectors(benchmark::State& state) {
    auto kb = embedded();
    BareVectorRead reader(*kb->view());
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.read());
    }
    state.counters["MB"] = static_cast<double>(reader.bytes()) / 1e6;
    state.counters["threads"] = reader.threads();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reader.bytes()));
}
BENCHMARK(BM_BareReadOfTheVectors)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HybridSearch384(benchmark::State& state) {
    auto kb = embedded();
    const auto& queries = corpus().queries;
    std::size_t i = 0;
    for (auto _ : state) {
        auto hits = kb->search_hybrid(queries[i++ % queries.size()], 10).get();
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_HybridSearch384)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResidentWith384Vectors(benchmark::State& state) {
    embedded();
    measure_resident(state);
}
BENCHMARK(BM_ResidentWith384Vectors)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg.starts_with("--resident-of=")) {
            return report_resident(fs::path(arg.substr(14)), false);
        }
        if (arg.starts_with("--build-of=")) {
            return report_resident(fs::path(arg.substr(11)), true);
        }
        if (arg.starts_with("--docs=")) {
            gDocuments = std::strtoul(argv[i] + 7, nullptr, 10);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(corpus().dir);
    return 0;
}
