#pragma once

#include <filesystem>
#include <string>

namespace corvela {

// The whisper model the analyzer runs: where it comes from on the model hub and where the
// model store keeps it. A plain value.
struct WhisperModelFile {
    // The hub repository, its revision and the file in it (ggml format).
    std::string repository = "ggerganov/whisper.cpp";
    std::string revision = "main";
    std::string fileName = "ggml-base.bin";
    // False for the English-only models ("*.en.bin").
    bool multilingual = true;
    // How many of whisper's languages, in whisper's order, a multilingual model knows: 99,
    // or 100 for the large-v3 models.
    int languageCount = 99;
    // About how large the file is, in MB (ggml-base.bin: 147,951,465 bytes).
    int approxMB = 148;
    std::filesystem::path folder = standardFolder();

    [[nodiscard]] std::filesystem::path path() const { return folder / fileName; }

    // Whether a model file is in place (a file that is not empty).
    [[nodiscard]] bool present() const;

    // $XDG_DATA_HOME/Pelnor/models/whisper ("~/.local/share" when the variable is unset).
    [[nodiscard]] static std::filesystem::path standardFolder();
};

} // namespace corvela
