/*
 * Runs one small generated model through OnnxModel from load to output, then provokes its
 * failures. The first test passes an aligned array by name through predict and predictInBackground
 * and checks shapes and values. The second expects a file that is no model, a missing input and a
 * wrong width to surface as OnnxModelError.
 */
#include "hub/models/OnnxModel.h"
#include "hub/arrays/PaddedArrays.h"

#include "TempDir.h"
#include "TestModels.h"

#include <gtest/gtest.h>

namespace pelnor::speech {
namespace {

using Type = TensorType;

// The generated model runs for real on ONNX Runtime: y = 2x + 1, total = row sums.
TEST(OnnxModel, LoadsTheGeneratedModelAndRunsIt) {
    auto model = OnnxModel::load(pelnor::test::test_model("speech_affine.onnx"),
                                 ModelPlacement::accelerator);
    // The distribution's runtime lists no GPU or NPU device: the model falls back to the
    // processor.
    EXPECT_EQ(model->placement(), ModelPlacement::processor);
    EXPECT_EQ(model->inputNames(), std::vector<std::string>{"x"});
    EXPECT_EQ(model->outputNames(), (std::vector<std::string>{"y", "total"}));
    EXPECT_EQ(model->metadata().at("sample_rate"), "16000");

    // A [3, 4] aligned array has rows 16 apart; it is packed before the run.
    auto x = PaddedArrays::createAlignedArray({3, 4}, Type::float32, true);
    // The cells hold 0 to 11 in row order, so padding read as data would change the results
    // checked below.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            x.as<float>()[row * 16 + col] = static_cast<float>(row * 4 + col);
        }
    }
    ZeroCopyTensorMap inputs({{"x", x}});
    auto outputs = model->predict(inputs);
    auto y = outputs->featureValue("y");
    auto total = outputs->featureValue("total");
    ASSERT_TRUE(y && total);
    EXPECT_EQ(y->shape(), (std::vector<std::int64_t>{3, 4}));
    // Index 5 of the densely packed result is row 1, column 1: the input there is 1 * 4 + 1 = 5,
    // and 2 * 5 + 1 = 11.
    EXPECT_EQ(y->as<float>()[5], 11.0f);
    EXPECT_EQ(total->shape(), (std::vector<std::int64_t>{3}));
    // The sum runs over x, not y: row 2 of x gives 38, while row 2 of y would give 80.
    EXPECT_EQ(total->as<float>()[2], 8.0f + 9 + 10 + 11);

    auto later = model->predictInBackground(std::make_shared<ZeroCopyTensorMap>(inputs)).get();
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ((*later)->featureValue("y")->as<float>()[0], 1.0f);
}

TEST(OnnxModel, ErrorsOfLoadingAndRunning) {
    pelnor::test::TempDir dir;
    auto garbage = dir.write("broken.onnx", "this is not a model");
    try {
        (void)OnnxModel::load(garbage, ModelPlacement::processor);
        FAIL();
    } catch (const OnnxModelError& e) {
        // Only the start is compared, because the rest of the text is the runtime's own.
        EXPECT_TRUE(std::string(e.what()).starts_with("ONNX Runtime cannot load broken.onnx: "));
    }
    auto model =
        OnnxModel::load(pelnor::test::test_model("speech_affine.onnx"), ModelPlacement::processor);
    EXPECT_THROW((void)model->predict(ZeroCopyTensorMap({})), OnnxModelError);
    // Rows of 4 ran in the test above; rows of 5 must end in an exception instead of a result.
    auto wrongWidth = PaddedArrays::createAlignedArray({1, 5}, Type::float32, true);
    EXPECT_THROW((void)model->predict(ZeroCopyTensorMap({{"x", wrongWidth}})), OnnxModelError);
}

} // namespace
} // namespace pelnor::speech
