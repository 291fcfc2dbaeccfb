#pragma once

#include "ReplyGate.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "recognition/ModelStore.h"
#include "settings/AppLog.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvela::test {

// Every test gets a models folder of its own: XDG_DATA_HOME points at a fresh temporary
// folder, and the process-wide voice-model answer is forgotten.
class ModelStoreTest : public testing::Test {
protected:
    ModelStoreTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelnor-models-XXXXXX").string();
        home_ = mkdtemp(pattern.data());
        setenv("XDG_DATA_HOME", home_.c_str(), 1);
        ModelStore::resetVoiceModelCache();
    }
    ~ModelStoreTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        ModelStore::resetVoiceModelCache();
    }

    static std::filesystem::path models() {
        return std::filesystem::path(ModelStore::modelsFolder().toStdString());
    }

    // Writes `content` at `rel` in the models folder, making the folders on the way.
    static std::filesystem::path put(const std::string& rel, const std::string& content = "x") {
        auto file = models() / rel;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // A file of `bytes` bytes that takes no room on disk.
    static std::filesystem::path sparse(const std::string& rel, std::uintmax_t bytes) {
        auto file = put(rel, "");
        std::filesystem::resize_file(file, bytes);
        return file;
    }

    static bool exists(const std::string& rel) { return std::filesystem::exists(models() / rel); }

    // Cancels `running`, the store's download of `key`, once its file `partial` is being
    // written and `gate` holds back the rest: the download ends with nothing running, no
    // progress and no error.
    static void cancelWhileWriting(ModelStore& store, QCoro::Task<> running,
                                   const std::filesystem::path& partial,
                                   pelnor::test::ReplyGate& gate, const QString& key) {
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return std::filesystem::exists(partial); }));
        gate.waitUntilReached();
        EXPECT_EQ(store.downloading(), key);
        store.cancelDownload();
        gate.open();
        QCoro::waitFor(std::move(running));
        EXPECT_EQ(store.downloading(), std::nullopt);
        EXPECT_EQ(store.progress(), std::nullopt);
        EXPECT_EQ(store.lastError(), std::nullopt) << "a cancel is no failure";
    }

    // Everything the program has logged so far.
    static QString loggedText() {
        flushLogFile();
        return QString::fromStdString(
            pelnor::test::readFile((logFolderPath() + "/native.log").toStdString()));
    }

private:
    std::string home_;
};

inline const std::string kStandard = "sortformer/v3/palettized/Sortformer_v2.1.onnx";
inline const std::string kEfficient = "sortformer/v3/palettized/SortformerEfficient_v2.1.onnx";
inline const std::string kNemotronModel = "nemotron3/monolithic/v2/Nemotron3Diarizer_low.onnx";
inline const std::string kNemotronSilence = "nemotron3/learnable_sil_emb.bin";
inline const std::string kVoice = "voice/wespeaker_v2.onnx";
inline const std::string kSearch = "search/bge-m3-Q4_K_M.gguf";

} // namespace corvela::test
