// The main of a fuzz target's replay program: feeds every file of the folders or files given
// to LLVMFuzzerTestOneInput once. CI's builds run it over the seed corpus, so a fault an input
// once showed stays fixed; a libFuzzer build links libFuzzer's own main in its place.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::size_t replayed = 0;
    auto replay = [&](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    };
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i])) {
                if (entry.is_regular_file()) {
                    replay(entry.path());
                }
            }
        } else {
            replay(argv[i]);
        }
    }
    std::printf("%s: %zu inputs replayed\n", argc > 0 ? argv[0] : "fuzz", replayed);
    return replayed > 0 ? 0 : 1;
}
