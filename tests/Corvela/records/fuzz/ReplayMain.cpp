// Runs the fuzz target without libFuzzer: every seed of the corpus folders, every prefix of
// each seed, and each seed with every byte set to 0x00 and to 0xFF in turn. Prints one
// "N passed, 0 failed" line; a fault stops the program (under the sanitizers, loudly).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::size_t runs = 0;
    auto run = [&](const std::vector<std::uint8_t>& bytes, std::size_t size) {
        LLVMFuzzerTestOneInput(bytes.data(), size);
        ++runs;
    };
    for (int i = 1; i < argc; ++i) {
        for (const auto& file : std::filesystem::directory_iterator(argv[i])) {
            std::ifstream in(file.path(), std::ios::binary);
            std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)), {});
            for (std::size_t size = 0; size <= seed.size(); ++size) {
                run(seed, size);
            }
            for (std::size_t at = 0; at < seed.size(); ++at) {
                for (std::uint8_t value : {std::uint8_t(0x00), std::uint8_t(0xFF)}) {
                    auto mutated = seed;
                    mutated[at] = value;
                    run(mutated, mutated.size());
                }
            }
        }
    }
    if (runs == 0) {
        std::fprintf(stderr, "no seeds found\n");
        return 1;
    }
    std::printf("%zu passed, 0 failed\n", runs);
    return 0;
}
