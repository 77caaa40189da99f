// The multi-pass layers (IIR blurs, the smoothing blur's modes, group
// normalisation): their launch geometry checked by their results on an
// image taller than wide (the every-op test runs a wider one, so a pass
// launched over rows instead of columns, or the other way round, leaves
// pixels undone on one of them), and every failed launch or argument failing
// the layer with its own text.
#include "tests/NNInference/cl_test_context.h"
#include "tests/NNInference/kernel_check.h"
#include "tests/NNInference/kernel_references.h"
#include "tests/NNInference/launch_recorder.h"

#include "NNInference/NNLayer_Blur.h"
#include "tools/model_writer/model_writer.h"

#include <cmath>
#include <functional>
#include <numeric>

using kernel_testing::closeTo;
namespace ref = kernel_reference;

namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 19;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

struct Layers {
    int in, iirh, iirv, iirb, sblu, groupNorm;
    std::string bytes;
};

Layers multiPassModel()
{
    Layers m{};
    model_writer::ModelWriter w(5);
    m.in = w.input(3);
    m.iirh = w.iirBlur("IIRH", m.in, 0.4f, 0.1f);
    m.iirv = w.iirBlur("IIRV", m.in, 0.3f, 0.05f);
    m.iirb = w.iirBlur("IIRB", m.in, 3.0f, 0.05f);
    m.sblu = w.smoothBlur(m.in, 4.0f, 0.5f);
    model_writer::GroupNorm norm;
    norm.groups = 3;
    norm.channels = 3;
    norm.scale = std::vector<float>{1.5f, 0.5f, 2.0f};
    norm.offset = std::vector<float>{0.1f, -0.2f, 0.3f};
    m.groupNorm = w.groupNorm(m.in, norm);
    std::vector<int32_t> all(size_t(w.layerCount()));
    std::iota(all.begin(), all.end(), 0);
    w.outputs(all);
    m.bytes = w.bytes();
    return m;
}

class MultiPass : public NNTest {
protected:
    void SetUp() override
    {
        NNTest::SetUp();
        ASSERT_TRUE(loadAndSize(model, m.bytes, {kWidth, kHeight, 3})) << log();
        // Values in 0..1: the medians quantise to levels of that range.
        ASSERT_TRUE(model.processImage(queue(), pixels.data(), false)) << log();
    }
    NNLayer& layer(int i) { return *model.layers[size_t(i)]; }
    std::vector<float> result(int i) { return NNTest::result(model, i); }

    // Runs layer i again; false when the run failed.
    bool runAgain(int i)
    {
        model.invalidateLayer(i);
        return model.processImage(queue(), nullptr, false);
    }

    const Layers m = multiPassModel();
    const std::vector<float> pixels = kernel_testing::randomValues(kPixels * 3, 77, 0.0f, 1.0f);
    NNModel model;
};

} // namespace

TEST_F(MultiPass, EveryPassCoversAnImageTallerThanWide)
{
    const std::vector<float>& in = pixels;
    const float k3 = iirBlurCoefficient(3.0f), k4 = iirBlurCoefficient(4.0f);
    EXPECT_TRUE(closeTo(result(m.iirh), ref::iirRows(in, kWidth, kHeight, 3, 0.4f, 0.1f), 1e-5f));
    EXPECT_TRUE(closeTo(result(m.iirv), ref::iirColumns(in, kWidth, kHeight, 3, 0.3f, 0.05f), 1e-5f));
    EXPECT_TRUE(closeTo(result(m.iirb), ref::iirRowsThenColumns(in, kWidth, kHeight, 3, k3, 0.05f), 1e-5f));
    EXPECT_TRUE(closeTo(result(m.sblu), ref::iirRowsThenColumns(in, kWidth, kHeight, 3, k4, 0.5f), 1e-5f));
    EXPECT_TRUE(closeTo(result(m.groupNorm),
                        ref::groupNorm(in, kPixels, 3, 3, layer(m.groupNorm).weights, layer(m.groupNorm).biases),
                        2e-4f));

    // The smoothing blur's other modes on the same image: bilateral (sigma
    // r / 2, inverse edge threshold 0.01 / t^2), median (radius r, threshold
    // 256 t) and the luma median through YUV.
    struct Mode {
        int mode;
        std::function<std::vector<float>()> reference;
        float tolerance;
    };
    const Mode modes[] = {
        {1, [&] { return ref::bilateral(in, kWidth, kHeight, 3, 2.0f, 0.04f); }, 1e-5f},
        {2, [&] { return ref::median(in, kWidth, kHeight, 3, 4, 128.0f); }, 1e-6f},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode.mode));
        model.setLayerArgumentInt(m.sblu, mode.mode);
        ASSERT_TRUE(model.processImage(queue(), nullptr, false)) << log();
        EXPECT_TRUE(closeTo(result(m.sblu), mode.reference(), mode.tolerance));
    }
    model.setLayerArgumentInt(m.sblu, 3);
    ASSERT_TRUE(model.processImage(queue(), nullptr, false)) << log();
    EXPECT_TRUE(closeTo(result(m.in), in, 2e-3f)) << "input restored";
    const std::vector<float> yuv = ref::rgbToYuv(in, kPixels, 3);
    EXPECT_TRUE(closeTo(ref::rgbToYuv(result(m.sblu), kPixels, 3), ref::lumaMedian(yuv, kWidth, kHeight, 3, 4, 128.0f),
                        6e-3f));
}

TEST_F(MultiPass, AFailedLaunchFailsTheLayerWithItsText)
{
    struct Case {
        const char* what;
        int layer;
        int kernelSlot;
        int skipped; // earlier launches of that kernel within the layer
        std::string text;
    };
    const std::string iir = "Execute kernel in IIRBlur";
    const std::string norm = "Execute kernel in groupNorm error";
    // Group normalisation's seven steps run the kernels of slots 0, 4, 1, 2,
    // 5, 3 and 1 again.
    const Case cases[] = {
        {"horizontal IIR pass", m.iirb, 0, 0, iir + "Horizontal error"},
        {"vertical IIR pass", m.iirb, 1, 0, iir + "Vertical error"},
        {"vertical IIR pass of the smoothing blur", m.sblu, 1, 0, iir + "Vertical error"},
        {"group norm, column sums", m.groupNorm, 0, 0, norm},
        {"group norm, means", m.groupNorm, 4, 0, norm},
        {"group norm, centring", m.groupNorm, 1, 0, norm},
        {"group norm, sums of squares", m.groupNorm, 2, 0, norm},
        {"group norm, deviations", m.groupNorm, 5, 0, norm},
        {"group norm, scaling", m.groupNorm, 3, 0, norm},
        {"group norm, bias", m.groupNorm, 1, 1, norm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oclErrorLog.clear();
        cl_kernel failing = layer(c.layer).kernels[c.kernelSlot].get();
        {
            LaunchRecorder recorder({CL_INVALID_VALUE}, true, failing, c.skipped);
            EXPECT_FALSE(runAgain(c.layer));
            // Nothing of the layer is launched after the failed step.
            ASSERT_FALSE(recorder.launches().empty());
            EXPECT_EQ(recorder.launches().back().kernel, failing);
        }
        EXPECT_NE(log().find(c.text + "\n"), std::string::npos) << log();
        EXPECT_NE(log().find("Error processing layer " + std::to_string(c.layer) + fourCCText(layer(c.layer).operation)),
                  std::string::npos)
            << log();
        EXPECT_FALSE(layer(c.layer).cacheValid);
        ASSERT_TRUE(model.processImage(queue(), nullptr, false)) << log();
    }
}

TEST_F(MultiPass, AFailedBilateralArgumentFailsTheLayer)
{
    // The bilateral slot given a kernel of two arguments (the layer's own
    // RGB-to-YUV conversion): the input and output arguments are set, every
    // later one is refused by OpenCL, and the launch itself succeeds.
    cl_kernel twoArguments = layer(m.sblu).kernels[4].get();
    ASSERT_EQ(clRetainKernel(twoArguments), CL_SUCCESS);
    layer(m.sblu).kernels[2].reset(twoArguments);
    model.setLayerArgumentInt(m.sblu, 1);
    oclErrorLog.clear();
    EXPECT_FALSE(model.processImage(queue(), nullptr, false));
    EXPECT_NE(log().find("CL_INVALID_ARG_INDEX"), std::string::npos) << log();
    EXPECT_NE(log().find("NNLayer_Blur"), std::string::npos) << log();
    EXPECT_NE(log().find("Error processing layer " + std::to_string(m.sblu) + "SBlu"), std::string::npos) << log();
    EXPECT_FALSE(layer(m.sblu).cacheValid);
}
