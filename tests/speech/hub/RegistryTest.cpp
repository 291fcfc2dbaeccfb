/*
 * Pins down the fixed tables and address rules that downloads rest on: repository rows, model file
 * names, required files, hub addresses, overrides, default settings and error texts. A repository
 * row and an optional variant select a set of file names, and ModelRegistry turns repository,
 * revision and file into an address. Its base address comes from an override, then the
 * environment, then a default. Overrides are state of the whole process, so the tests here clear
 * them after use or set them in a child process.
 */
#include "hub/download/DownloadConfig.h"
#include "hub/download/DownloadError.h"
#include "hub/http/HttpStatusError.h"
#include "hub/http/ModelRegistry.h"
#include "hub/models/ModelNames.h"
#include "hub/models/Repo.h"
#include "hub/models/SortformerConfig.h"

#include "ChildProcess.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <regex>

namespace pelnor::speech {
namespace {

namespace Sortformer = ModelNames::Sortformer;
using test::ScopedEnv;

TEST(Repo, RowsOfTheProgram) {
    for (Repo repo : Repo::allCases()) {
        EXPECT_EQ(Repo::fromRawValue(repo.rawValue()), repo);
        EXPECT_EQ(repo.subPath(), std::nullopt);
        EXPECT_EQ(repo.remotePath(), repo.rawValue());
        EXPECT_TRUE(repo.remotePath().starts_with("Tovarel/"));
        EXPECT_EQ(repo.folderName().find("-coreml"), std::string::npos);
        // Despite its name, this copy gets its first letter lowered: the lookup is case-sensitive
        // and must find nothing.
        std::string upper = repo.rawValue();
        upper[0] = 't';
        EXPECT_EQ(Repo::fromRawValue(upper), std::nullopt);
    }
    EXPECT_EQ(Repo::diarizer.folderName(), "speaker-diarization");
    EXPECT_EQ(Repo::sortformer.folderName(), "sortformer");
    EXPECT_EQ(Repo::nemotron3Diarization.folderName(), "nemotron-3-diarization");
    // The diarizer is pinned to a full commit hash of 40 lowercase hex digits, while the other two
    // rows follow the branch "main".
    EXPECT_TRUE(std::regex_match(Repo::diarizer.revision(), std::regex("[0-9a-f]{40}")));
    EXPECT_EQ(Repo::sortformer.revision(), "main");
    EXPECT_EQ(Repo::nemotron3Diarization.revision(), "main");
}

TEST(ModelNames, SortformerFiles) {
    EXPECT_EQ(Sortformer::defaultBundle, Sortformer::fileName(Sortformer::defaultVariant));
    // The precision picks the folder below v3 and the variant picks the file name, so either can
    // change without the other.
    EXPECT_EQ(Sortformer::fileName(Sortformer::Variant::efficientV2_1,
                                   Sortformer::ModelPrecision::palettized),
              "v3/palettized/SortformerEfficient_v2.1.onnx");
    EXPECT_EQ(
        Sortformer::fileName(Sortformer::Variant::fastV2_1, Sortformer::ModelPrecision::palettized),
        "v3/palettized/Sortformer_v2.1.onnx");
    // The seven required files all come from the fp16 folder; a palettized file has to be asked
    // for by its variant.
    const auto& required = Sortformer::requiredModels();
    EXPECT_EQ(required.size(), 7u);
    for (const auto& name : required) {
        EXPECT_TRUE(name.starts_with("v3/fp16/")) << name;
        EXPECT_TRUE(name.ends_with(".onnx")) << name;
    }
    EXPECT_EQ(Sortformer::offlineBundle(Sortformer::ModelPrecision::fp16),
              "v3/fp16/SortformerOffline_v2.1.onnx");
    EXPECT_EQ(Sortformer::precisionFromRawValue("fp32"), std::nullopt);
    EXPECT_EQ(Sortformer::precisionFromRawValue("palettized"),
              Sortformer::ModelPrecision::palettized);
}

TEST(ModelNames, SortformerBundleOfSettings) {
    // A default configuration names no model variant, so no bundle can be derived from it and the
    // result is empty.
    SortformerConfig none;
    EXPECT_EQ(Sortformer::bundle(none), std::nullopt);
    SortformerConfig efficient = SortformerConfig::efficientV2_1();
    EXPECT_EQ(Sortformer::bundle(efficient), "v3/fp16/SortformerEfficient_v2.1.onnx");
    // Only the folder follows the precision; the file name stays that of the variant.
    efficient.precision = Sortformer::ModelPrecision::palettized;
    EXPECT_EQ(Sortformer::bundle(efficient), "v3/palettized/SortformerEfficient_v2.1.onnx");
}

TEST(ModelNames, SortformerCompatibilityLooksAtTheChunkGeometryOnly) {
    for (auto variant : Sortformer::allVariants()) {
        EXPECT_TRUE(Sortformer::isCompatible(variant, Sortformer::defaultConfiguration(variant)));
    }
    SortformerConfig config = Sortformer::defaultConfiguration(Sortformer::Variant::fastV2_1);
    // The variant and precision stored in the configuration play no part in the comparison, so
    // changing both leaves it compatible.
    config.modelVariant = Sortformer::Variant::fastV2;
    config.precision = Sortformer::ModelPrecision::palettized;
    EXPECT_TRUE(Sortformer::isCompatible(Sortformer::Variant::fastV2_1, config));
    // One unit moves from the chunk to its left context. Their sum is unchanged and the
    // configuration stays compatible, although both fields now differ from the default.
    config.chunkLen -= 1;
    config.chunkLeftContext += 1;
    EXPECT_TRUE(Sortformer::isCompatible(Sortformer::Variant::fastV2_1, config));
    // The queue length, by contrast, is compared, and a different value alone breaks
    // compatibility.
    config.fifoLen = 41;
    EXPECT_FALSE(Sortformer::isCompatible(Sortformer::Variant::fastV2_1, config));
    EXPECT_FALSE(
        Sortformer::isCompatible(Sortformer::Variant::fastV2_1, SortformerConfig::efficientV2_1()));
    EXPECT_FALSE(
        Sortformer::isCompatible(Sortformer::Variant::fastV2, SortformerConfig::balancedV2()));
}

TEST(ModelNames, RequiredModelsOfTheProgramsRows) {
    EXPECT_EQ(ModelNames::requiredModels(Repo::diarizer, std::nullopt),
              (std::set<std::string>{"pyannote_segmentation.onnx", "wespeaker_v2.onnx"}));
    // The variant is case-sensitive: "Offline" is not recognised and yields the default set of two
    // files, not the five of "offline".
    EXPECT_EQ(ModelNames::requiredModels(Repo::diarizer, "Offline").size(), 2u);
    EXPECT_EQ(ModelNames::requiredModels(Repo::diarizer, "offline"),
              (std::set<std::string>{"Segmentation.onnx", "FBank.onnx", "Embedding.onnx",
                                     "PldaRho.onnx", "plda-parameters.json"}));
    EXPECT_EQ(ModelNames::requiredModels(Repo::sortformer, std::nullopt).size(), 7u);
    // For this row the variant is itself the path of the one required file, and it is returned
    // without a check that such a file exists.
    EXPECT_EQ(ModelNames::requiredModels(Repo::sortformer, "v3/palettized/x.onnx"),
              (std::set<std::string>{"v3/palettized/x.onnx"}));
    EXPECT_EQ(ModelNames::requiredModels(Repo::nemotron3Diarization, std::nullopt),
              (std::set<std::string>{"learnable_sil_emb.bin", "pre_encode_proj_t.bin"}));
    // Here the variant narrows the row's own set of two files to the one it names.
    EXPECT_EQ(ModelNames::requiredModels(Repo::nemotron3Diarization, "learnable_sil_emb.bin"),
              (std::set<std::string>{"learnable_sil_emb.bin"}));
}

TEST(ModelRegistry, BaseAddressOrder) {
    ScopedEnv env;
    // Variables set on the machine running the test would otherwise decide the first result.
    env.clearHubVariables();
    EXPECT_EQ(ModelRegistry::baseURL(), "https://huggingface.co") << "the public hub";
    env.set("MODEL_REGISTRY_URL", "http://second.test");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://second.test");
    // REGISTRY_URL takes precedence over MODEL_REGISTRY_URL, which is still set. The value is used
    // as written, so its closing slash shows up as a double slash in the addresses below.
    env.set("REGISTRY_URL", "http://first.test/");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://first.test/");
    EXPECT_EQ(ModelRegistry::resolve("org/repo", "a.bin", "main").text,
              "http://first.test//org/repo/resolve/main/a.bin");
    EXPECT_EQ(ModelRegistry::apiModels("org/repo", "tree/main").text,
              "http://first.test//api/models/org/repo/tree/main");
    // The override stays for the rest of the process, so it is tried in a child.
    EXPECT_EQ(pelnor::test::run_in_child([] {
                  // REGISTRY_URL still holds first.test here, so a match also shows that the
                  // override outranks the environment. The child reports by its return value, 0
                  // for a match.
                  ModelRegistry::setBaseURL("http://override.test");
                  return ModelRegistry::baseURL() == "http://override.test" ? 0 : 1;
              }),
              0);
}

TEST(ModelRegistry, AddressesAndTheirFailures) {
    ScopedEnv env;
    env.clearHubVariables().set("REGISTRY_URL", "http://hub.test");
    EXPECT_EQ(ModelRegistry::apiDatasets("d/s", "tree/main").text,
              "http://hub.test/api/datasets/d/s/tree/main");
    EXPECT_EQ(ModelRegistry::resolveDataset("d/s", "x.json", "v1").text,
              "http://hub.test/datasets/d/s/resolve/v1/x.json");
    // The base is not checked when it is read. resolveDatasetBase returns plain text and passes it
    // on, whereas resolve has to build an address and throws, quoting the whole text it tried.
    env.set("REGISTRY_URL", "not a url");
    EXPECT_EQ(ModelRegistry::resolveDatasetBase("d/s", "v1"), "not a url/datasets/d/s/resolve/v1");
    try {
        (void)ModelRegistry::resolve("org/repo", "a b.bin", "main");
        FAIL() << "expected invalidURL";
    } catch (const ModelRegistry::Error& e) {
        EXPECT_STREQ(e.what(), "Invalid URL construction: not a url/org/repo/resolve/main/a b.bin");
    }
}

TEST(ModelRegistry, RepositoryAndRevisionOverrides) {
    // Both "a" and "a/b" fit a/b/c; the entry for "a" is applied, and only once, giving x/b/c. A
    // key matches whole path components, so "org/mod" leaves org/model alone and "a" leaves ab/c
    // alone.
    ModelRegistry::setRepoOverrides({{"a", "x"}, {"a/b", "y"}, {"org/mod", "z"}});
    EXPECT_EQ(ModelRegistry::mappedRepo("a/b/c"), "x/b/c");
    EXPECT_EQ(ModelRegistry::mappedRepo("a"), "x");
    EXPECT_EQ(ModelRegistry::mappedRepo("org/model"), "org/model");
    EXPECT_EQ(ModelRegistry::mappedRepo("ab/c"), "ab/c");
    // An empty map removes all overrides, which would otherwise reach later tests in the same
    // process.
    ModelRegistry::setRepoOverrides({});
    EXPECT_EQ(ModelRegistry::mappedRepo("a/b"), "a/b");

    // A key may be just the owner and then covers each repository below it.
    ModelRegistry::setRevisionOverrides({{"Tovarel", "v2"}});
    EXPECT_EQ(ModelRegistry::effectiveRevision("Tovarel/any-repo", "main"), "v2");
    EXPECT_EQ(ModelRegistry::effectiveRevision("Other/repo", "main"), "main");
    ModelRegistry::setRevisionOverrides({});
}

TEST(DownloadSettings, DefaultsAndErrorTexts) {
    const DownloadConfig& config = DownloadConfig::defaultConfig;
    EXPECT_EQ(config.timeout, 1800);
    // This is 1 MiB, 1024 * 1024 bytes.
    EXPECT_EQ(config.minStallBytes, 1048576);
    EXPECT_EQ(config.stallWindow, 120);
    EXPECT_EQ(config.maxConcurrentFiles, 4);

    // The wrapped exception supplies the text after the file name. The comparison is byte for
    // byte, so the typographic apostrophe in the expected text matters.
    auto http404 =
        DownloadError::downloadFailed("a.bin", std::make_exception_ptr(HttpStatusError(404)));
    EXPECT_STREQ(
        http404.what(),
        "Failed to download a.bin: The operation couldn’t be completed. (HTTP error 404.)");
    struct Case {
        DownloadError error;
        const char* text;
    };
    // The seconds of a stall are cut, not rounded: 120.9 prints as 120. Missing models are joined
    // with a comma and a space, and an empty list leaves the text ending after the colon and
    // space.
    for (const auto& c : std::vector<Case>{
             {DownloadError::rateLimited(429, "m"), "Rate limit of the model hub reached: m"},
             {DownloadError::modelNotFound("p"), "Model file not found: p"},
             {DownloadError::htmlErrorResponse("p", "<html>"),
              "The model hub returned HTML instead of JSON for p (rate limit or server issue): "
              "<html>"},
             {DownloadError::invalidArtifact("p", "empty file"),
              "Downloaded artifact for p is invalid (empty file); refusing to cache it."},
             {DownloadError::stalled("p", 120.9),
              "Download of p stalled (no meaningful progress for 120s); cancelled for retry."},
             {DownloadError::networkDisabled("download(x/)"),
              "Sonvera offline mode: download(x/) blocked"},
             {DownloadError::modelMissing("r", {}),
              "Sonvera offline mode: required models missing for r: "},
             {DownloadError::modelMissing("r", {"a", "b"}),
              "Sonvera offline mode: required models missing for r: a, b"},
             {DownloadError::invalidResponse(), "Received an invalid response from the model hub."},
         }) {
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

} // namespace
} // namespace pelnor::speech
