/*
 * Checks, from files placed in the models folder and without any download, what the store counts
 * as installed, which diarizer it picks for a device, and what its removals delete. Tests place
 * files first and then ask either the static queries or a store built afterwards. The static
 * queries follow changes on disk from one call to the next, except for the voice model, whose
 * answer is kept until a store operation renews it.
 */
#include "ModelStoreFixture.h"

#include <QSignalSpy>

namespace corvela::test {

namespace {

using Device = ModelStore::Device;
using Kind = pelnor::speech::SpeakerDiarizerModel::Kind;

// The three devices separate permission from hardware: kOverridden is below the line but may still
// use Nemotron-3, which kBelowLine may not.
const Device kMeetsLine{.preciseAllowed = true, .belowHardwareLine = false};
const Device kBelowLine{.preciseAllowed = false, .belowHardwareLine = true};
const Device kOverridden{.preciseAllowed = true, .belowHardwareLine = true};

using ModelCatalog = ModelStoreTest;

TEST_F(ModelCatalog, WithNoModelsFolderNothingIsPresent) {
    // The test means something only if the folder is truly absent, and the last line checks that
    // neither the queries nor the store's constructor made it.
    ASSERT_FALSE(std::filesystem::exists(models()));
    for (const Device& device : {kMeetsLine, kBelowLine}) {
        EXPECT_EQ(ModelStore::preferredDiarizerModel(device), std::nullopt);
        EXPECT_EQ(ModelStore::fallbackDiarizerModel(device), std::nullopt);
    }
    EXPECT_FALSE(ModelStore::isInstalled("0.6B"));
    EXPECT_FALSE(ModelStore::isInstalled("1.7B"));
    EXPECT_FALSE(ModelStore::basicModelPresent());
    EXPECT_FALSE(ModelStore::speakerModelInstalled());
    EXPECT_FALSE(ModelStore::efficientSpeakerModelInstalled());
    EXPECT_FALSE(ModelStore::nemotronInstalled());
    EXPECT_FALSE(ModelStore::voiceModelInstalled());
    EXPECT_FALSE(ModelStore::searchModelPresent());

    ModelStore store(kMeetsLine);
    EXPECT_TRUE(store.installedSizes().isEmpty());
    EXPECT_FALSE(store.basicInstalled());
    EXPECT_FALSE(store.speakerInstalled());
    EXPECT_FALSE(store.speakerUpgradeAvailable());
    EXPECT_FALSE(store.voiceInstalled());
    EXPECT_FALSE(store.searchInstalled());
    EXPECT_EQ(store.progress(), std::nullopt);
    EXPECT_EQ(store.downloading(), std::nullopt);
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(models())); // looking creates nothing
}

// Sizes are matched exactly, case included, and anything else gives the small model: "1.7b", "2B"
// and an empty string all end at 0.6B.
TEST_F(ModelCatalog, SpecLookupFallsBackToTheSmallSize) {
    struct Row {
        QString asked;
        QString size;
    };
    for (const Row& row : {Row{"1.7B", "1.7B"}, Row{"0.6B", "0.6B"}, Row{"", "0.6B"},
                           Row{"1.7b", "0.6B"}, Row{"2B", "0.6B"}}) {
        EXPECT_EQ(ModelStore::preciseModel(row.asked).size, row.size) << row.asked.toStdString();
    }
    const auto large = ModelStore::preciseModel("1.7B");
    EXPECT_EQ(large.repo, "ggml-org/Qwen3-ASR-1.7B-GGUF");
    EXPECT_EQ(large.model, "Qwen3-ASR-1.7B-Q8_0.gguf");
    EXPECT_EQ(large.mmproj, "mmproj-Qwen3-ASR-1.7B-Q8_0.gguf");
    EXPECT_EQ(large.approxMB, 2400);
    EXPECT_EQ(ModelStore::preciseModel("0.6B").approxMB, 970);
    // The folder is named after the repository without its owner: ggml-org/Qwen3-ASR-1.7B-GGUF
    // becomes Qwen3-ASR-1.7B-GGUF under the models folder.
    EXPECT_EQ(ModelStore::modelFolder("1.7B"), ModelStore::modelsFolder() + "/Qwen3-ASR-1.7B-GGUF");
    EXPECT_TRUE(ModelStore::modelsFolder().endsWith("/Pelnor/models"));
    // The models folder follows XDG_DATA_HOME, so changing that variable moves all the models with
    // it.
    EXPECT_TRUE(ModelStore::modelsFolder().startsWith(QString::fromUtf8(getenv("XDG_DATA_HOME"))));
}

// Each size gets the opposite half of its pair, 0.6B the model and 1.7B the mmproj, which shows
// that neither file is enough alone.
TEST_F(ModelCatalog, APreciseSizeNeedsBothFiles) {
    put("Qwen3-ASR-0.6B-GGUF/Qwen3-ASR-0.6B-Q8_0.gguf");
    put("Qwen3-ASR-1.7B-GGUF/mmproj-Qwen3-ASR-1.7B-Q8_0.gguf");
    EXPECT_FALSE(ModelStore::isInstalled("0.6B"));
    EXPECT_FALSE(ModelStore::isInstalled("1.7B"));
    EXPECT_TRUE(ModelStore(kMeetsLine).installedSizes().isEmpty());

    // Completes 1.7B only; 0.6B still lacks its mmproj and must stay out of both the set and the
    // list.
    put("Qwen3-ASR-1.7B-GGUF/Qwen3-ASR-1.7B-Q8_0.gguf");
    ModelStore store(kMeetsLine);
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"1.7B"});
    EXPECT_EQ(store.installedSizeList(), QStringList{"1.7B"});
}

// The voice activity file comes last, so the check before it shows that model and tokens alone do
// not count.
TEST_F(ModelCatalog, TheBasicModelNeedsAllThreeFiles) {
    put("sense-voice/model.int8.onnx");
    put("sense-voice/tokens.txt");
    EXPECT_FALSE(ModelStore::basicModelPresent());
    put("sense-voice/silero_vad.onnx");
    EXPECT_TRUE(ModelStore::basicModelPresent());
    EXPECT_TRUE(ModelStore(kMeetsLine).basicInstalled());
}

TEST_F(ModelCatalog, TheSearchModelCountsOnlyAtItsExactSize) {
    struct Row {
        std::uintmax_t bytes;
        bool present;
    };
    // One byte less and one byte more are both refused, so a file cut short or overlong is not
    // taken for the model.
    for (const Row& row : {Row{437'778'495, false}, Row{437'778'497, false}, Row{0, false},
                           Row{437'778'496, true}}) {
        sparse(kSearch, row.bytes);
        EXPECT_EQ(ModelStore::searchModelPresent(), row.present) << row.bytes;
    }
    // The file has to go first, since a folder cannot be created where a file of that name exists.
    std::filesystem::remove(models() / kSearch);
    std::filesystem::create_directories(models() / kSearch); // a folder has no file size
    EXPECT_FALSE(ModelStore::searchModelPresent());
}

// Takes one path through three states: an empty file, a folder, and a file with content. Only the
// last counts.
TEST_F(ModelCatalog, AnOnnxModelCountsOnlyAsAFileWithContent) {
    put(kStandard, "");
    EXPECT_FALSE(ModelStore::speakerModelInstalled());
    std::filesystem::remove(models() / kStandard);
    std::filesystem::create_directories(models() / kStandard);
    EXPECT_FALSE(ModelStore::speakerModelInstalled());
    // What is removed here is the folder made above; remove() takes it because it is empty.
    std::filesystem::remove(models() / kStandard);
    put(kStandard, "onnx");
    EXPECT_TRUE(ModelStore::speakerModelInstalled());

    put(kNemotronModel, "onnx");
    EXPECT_FALSE(ModelStore::nemotronInstalled());
    // The silence file only has to exist: empty, it completes Nemotron-3, while an empty model
    // file would not count.
    put(kNemotronSilence, "");
    EXPECT_TRUE(ModelStore::nemotronInstalled());
}

// Places each combination of models and compares both choices and both flags.
TEST_F(ModelCatalog, DiarizerChoiceAndSpeakerFlags) {
    struct Row {
        const char* name;
        Device device;
        bool standard, efficient, nemotron;
        // The fallback is the second choice behind the preferred model; both are empty when no
        // model that the device may use is there.
        std::optional<Kind> preferred, fallback;
        bool installed, upgrade;
    };
    // With both Sortformers, a device below the line prefers the efficient one and falls back to
    // the standard one, while one that meets the line takes the standard one with no fallback. An
    // upgrade is offered in just one row, where the standard Sortformer is preferred on a device
    // that meets the line and Nemotron-3 is missing. With only the efficient model there is no
    // such offer.
    const Row rows[] = {
        {"meets the line, Nemotron-3 and standard", kMeetsLine, true, false, true, Kind::nemotron,
         Kind::sortformer, true, false},
        {"meets the line, only efficient", kMeetsLine, false, true, false, Kind::sortformerLong,
         std::nullopt, true, false},
        {"below the line, both Sortformers", kBelowLine, true, true, false, Kind::sortformerLong,
         Kind::sortformer, true, false},
        {"meets the line, both Sortformers", kMeetsLine, true, true, false, Kind::sortformer,
         std::nullopt, true, true},
        {"below the line, Nemotron-3 only counts for nothing", kBelowLine, false, false, true,
         std::nullopt, std::nullopt, false, false},
        {"overridden line, Nemotron-3 only", kOverridden, false, false, true, Kind::nemotron,
         std::nullopt, true, false},
        {"below the line, standard only", kBelowLine, true, false, false, Kind::sortformer,
         std::nullopt, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(models());
        if (row.standard) {
            put(kStandard);
        }
        if (row.efficient) {
            put(kEfficient);
        }
        if (row.nemotron) {
            put(kNemotronModel);
            put(kNemotronSilence);
        }
        const auto preferred = ModelStore::preferredDiarizerModel(row.device);
        const auto fallback = ModelStore::fallbackDiarizerModel(row.device);
        // Compares kinds alone; the test after this one checks the locations.
        EXPECT_EQ(preferred ? std::optional(preferred->kind) : std::nullopt, row.preferred);
        EXPECT_EQ(fallback ? std::optional(fallback->kind) : std::nullopt, row.fallback);
        ModelStore store(row.device);
        EXPECT_EQ(store.speakerInstalled(), row.installed);
        EXPECT_EQ(store.speakerUpgradeAvailable(), row.upgrade);
    }
}

TEST_F(ModelCatalog, DiarizerChoicesCarryTheirModelLocations) {
    put(kStandard);
    put(kEfficient);
    put(kNemotronModel);
    put(kNemotronSilence);
    // Nemotron-3 is given by its folder, since it consists of two files in different places under
    // it. Each Sortformer is given by its model file.
    EXPECT_EQ(ModelStore::preferredDiarizerModel(kMeetsLine),
              pelnor::speech::SpeakerDiarizerModel::nemotron(models() / "nemotron3"));
    EXPECT_EQ(ModelStore::preferredDiarizerModel(kBelowLine),
              pelnor::speech::SpeakerDiarizerModel::sortformerLong(models() / kEfficient));
    EXPECT_EQ(ModelStore::fallbackDiarizerModel(kBelowLine),
              pelnor::speech::SpeakerDiarizerModel::sortformer(models() / kStandard));
}

// The answer is shared by the whole class: after the folder is gone, the static query and even a
// newly built store still say that the model is there.
TEST_F(ModelCatalog, TheVoiceModelAnswerIsKeptUntilReset) {
    put(kVoice);
    ModelStore store(kMeetsLine);
    EXPECT_TRUE(store.voiceInstalled());
    std::filesystem::remove_all(models() / "voice"); // behind the store's back
    EXPECT_TRUE(ModelStore::voiceModelInstalled());
    EXPECT_TRUE(ModelStore(kMeetsLine).voiceInstalled());

    // Puts the file back, so that the removal has something to delete and the check for the folder
    // proves it.
    put(kVoice);
    // The spy has to be connected before the removal, which must announce the change exactly once.
    QSignalSpy changed(&store, &ModelStore::voiceInstalledChanged);
    store.removeVoiceModel();
    EXPECT_FALSE(exists("voice"));
    EXPECT_FALSE(store.voiceInstalled());
    EXPECT_FALSE(ModelStore::voiceModelInstalled());
    EXPECT_EQ(changed.count(), 1);
}

// Fills the folder with both precise sizes, the speaker models and the search model, then removes
// one group at a time and checks that the flags follow at once, on the same store.
TEST_F(ModelCatalog, RemovalsDeleteTheFoldersAndRefreshTheirFlags) {
    put("Qwen3-ASR-0.6B-GGUF/Qwen3-ASR-0.6B-Q8_0.gguf");
    put("Qwen3-ASR-0.6B-GGUF/mmproj-Qwen3-ASR-0.6B-Q8_0.gguf");
    put("Qwen3-ASR-1.7B-GGUF/Qwen3-ASR-1.7B-Q8_0.gguf");
    put("Qwen3-ASR-1.7B-GGUF/mmproj-Qwen3-ASR-1.7B-Q8_0.gguf");
    put(kStandard);
    put(kNemotronModel);
    put(kNemotronSilence);
    // The search model counts only at its exact size, so any other length would fail the checks
    // before the removals.
    sparse(kSearch, ModelStore::kSearchModelBytes);
    ModelStore store(kMeetsLine);
    EXPECT_EQ(store.installedSizes().size(), 2);
    EXPECT_TRUE(store.speakerInstalled());
    EXPECT_TRUE(store.searchInstalled());

    store.removePreciseModel("1.7B");
    // Removal goes by size: the other precise model keeps its folder and its place in the set.
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"0.6B"});
    EXPECT_FALSE(exists("Qwen3-ASR-1.7B-GGUF"));

    // One call deletes the folders of both speaker model families.
    store.removeSpeakerModels();
    EXPECT_FALSE(exists("sortformer"));
    EXPECT_FALSE(exists("nemotron3"));
    EXPECT_FALSE(store.speakerInstalled());

    store.removeSearchModel();
    EXPECT_FALSE(exists("search"));
    EXPECT_FALSE(store.searchInstalled());

    // Removing what is not there fails silently.
    store.removeSearchModel();
    store.removePreciseModel("1.7B");
    EXPECT_EQ(store.installedSizes(), QSet<QString>{"0.6B"});
}

TEST_F(ModelCatalog, RetiredSpeakerModelsAreDeletedOnSight) {
    // The file lies two folders deep, so the retired folder can go only if it is deleted with all
    // its contents.
    put("campplus-coreml/model/weights.bin");
    put(kStandard);
    ModelStore::removeRetiredSpeakerModels();
    EXPECT_FALSE(exists("campplus-coreml"));
    EXPECT_TRUE(exists(kStandard));
    const QString log = loggedText();
    EXPECT_TRUE(log.contains("[models] removed the retired speaker model campplus-coreml"));
    // ls-eend was never on disk here, and a model that was not there must not be logged as
    // removed.
    EXPECT_FALSE(log.contains("retired speaker model ls-eend"));
}

} // namespace

} // namespace corvela::test
