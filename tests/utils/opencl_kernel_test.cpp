// The soft-light preview kernels on PoCL. PoCL has no GPU, so the kernels
// are reached through CORVALLE_PREVIEW_DEVICE_TYPE=cpu. Every OpenCL call
// runs in a forked child that sets the device type first: PoCL reads its
// environment once, and a process that has used OpenCL must not fork.
#include "product/display_box.h"
#include "product/display_resize.h"
#include "product/soft_light.h"
#include "product/soft_light_cpu.h"
#include "tests/NNInference/child_check.h"
#include "tests/product/soft_light_reference.h"
#include "tests/support/test_support.h"
#include "utils/OpenCLKernel.h"
#include "utils/OpenCLKernelCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVALLE_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVALLE_LEAK_CHECK 1
#endif
#ifdef CORVALLE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

using testing_support::runInChild;
using testing_support::ScopedEnv;

namespace {

// A child ends with _exit, which skips the leak checker's exit-time run:
// this runs it on demand. True when nothing leaked (or no checker is built in).
bool noLeaks()
{
#ifdef CORVALLE_LEAK_CHECK
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

int runWithDeviceType(std::optional<std::string> type, const std::function<int()>& body)
{
    ScopedEnv deviceType("CORVALLE_PREVIEW_DEVICE_TYPE", std::move(type));
    return runInChild(body);
}

// A photo with positive values, a signed prediction and a varied mask.
struct Scene {
    int w, h;
    std::vector<float> rgb;
    std::vector<float> prediction;
    std::vector<unsigned char> mask;

    Scene(int width, int height, float predictionScale = 0.45f) : w(width), h(height)
    {
        const size_t pixels = size_t(w) * h;
        rgb.resize(3 * pixels);
        prediction.resize(pixels);
        mask.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            for (int k = 0; k < 3; ++k)
                rgb[3 * i + k] = 0.05f + 0.9f * float((i * 11 + k * 5) % 31) / 30.0f;
            prediction[i] = predictionScale * std::sin(0.7f * float(i));
            mask[i] = static_cast<unsigned char>(255 - (i * 23) % 200);
        }
    }

    // The kernels' input: red, green, blue and the prediction per pixel.
    std::vector<float> packed() const
    {
        std::vector<float> out(4 * prediction.size());
        for (size_t i = 0; i < prediction.size(); ++i) {
            std::memcpy(&out[4 * i], &rgb[3 * i], 3 * sizeof(float));
            out[4 * i + 3] = prediction[i];
        }
        return out;
    }
};

// The preview kernel's own formula: box means of colour and effect, then
// the soft light of the means.
std::vector<float> previewReference(const Scene& s, float alpha, float warmth, int dw, int dh)
{
    std::vector<float> out(size_t(4) * dw * dh);
    for (int y = 0; y < dh; ++y) {
        const DisplayBox rows = DisplayBoxOf(y, s.h, dh);
        for (int x = 0; x < dw; ++x) {
            const DisplayBox cols = DisplayBoxOf(x, s.w, dw);
            double sum[4] = {0, 0, 0, 0};
            for (int64_t yi = rows.begin; yi < rows.end; ++yi) {
                for (int64_t xi = cols.begin; xi < cols.end; ++xi) {
                    const size_t i = size_t(yi * s.w + xi);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += s.rgb[3 * i + k];
                    sum[3] += s.prediction[i] * alpha * 2.0f * s.mask[i] / 255.0f;
                }
            }
            const double count = double((cols.end - cols.begin) * (rows.end - rows.begin));
            float* o = &out[4 * (size_t(y) * dw + x)];
            const float e = float(sum[3] / count);
            o[0] = reference::blendSoftLight(float(sum[0] / count), e * warmth);
            o[1] = reference::blendSoftLight(float(sum[1] / count), e);
            o[2] = reference::blendSoftLight(float(sum[2] / count), e / warmth);
            o[3] = 1.0f;
        }
    }
    return out;
}

bool near(const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
            std::fprintf(stderr, "value %zu: %.9g vs %.9g\n", i, a[i], b[i]);
            return false;
        }
    }
    return true;
}

// Runs the preview of `s` at display size dw x dh on enabled kernels.
std::string preview(OpenCLKernel& kernels, Scene& s, float alpha, float warmth, int dw, int dh,
                    std::vector<float>& display)
{
    std::vector<float> input = s.packed();
    display.assign(size_t(4) * dw * dh, 0.0f);
    const std::string setup = kernels.SetupBuffersOpenCL(input.data(), display.data(), s.w, s.h, dw, dh);
    if (!setup.empty())
        return setup;
    float* out = display.data();
    return kernels.RunOpenCLSoftLightPreview(s.mask.data(), out, alpha, warmth, s.w, s.h, dw, dh);
}

} // namespace

TEST(OpenCLKernelCheck, StatusTexts)
{
    struct Row {
        int status;
        const char* tag;
        const char* text;
    };
    const Row rows[] = {
        {-5, "6", " CL_OUT_OF_RESOURCES6 "},
        {-25, "6", " Unknown OpenCL error6 "},
        {-1, " ", " CL_DEVICE_NOT_FOUND  "},
        {-19, "41", " CL_KERNEL_ARG_INFO_NOT_AVAILABLE41 "},
        {-20, "41", " Unknown OpenCL error41 "},
        {-30, "1", " CL_INVALID_VALUE1 "},
        {-68, "2", " CL_INVALID_DEVICE_PARTITION_COUNT2 "},
        {-69, "2", " Unknown OpenCL error2 "},
        {-1001, "5", " CL_PLATFORM_NOT_FOUND_KHR5 "},
        {-1005, "7", " CL_D3D10_RESOURCE_NOT_ACQUIRED_KHR7 "},
        {-1006, "7", " Unknown OpenCL error7 "},
        {3, "7", " Unknown OpenCL error7 "},
    };
    for (const Row& row : rows) {
        bool enabled = true;
        EXPECT_EQ(opencl_kernel::CheckError(row.status, row.tag, enabled), row.text) << row.status;
        EXPECT_FALSE(enabled) << row.status;
    }
    bool enabled = true;
    EXPECT_EQ(opencl_kernel::CheckError(0, "6", enabled), "");
    EXPECT_TRUE(enabled);
    enabled = false;
    EXPECT_EQ(opencl_kernel::CheckError(0, "6", enabled), "");
    EXPECT_FALSE(enabled);
}

// The device choice as shipped: the first GPU. PoCL has none, so the
// component stays off and every run leaves the caller's pixels alone.
TEST(OpenCLKernel, WithoutAGpuTheSetUpFailsAndStaysDisabled)
{
    for (std::optional<std::string> type : {std::optional<std::string>(), std::optional<std::string>("gpu")}) {
        const auto body = [] {
            OpenCLKernel kernels;
            const std::string failure = kernels.InitOpenCL();
            CHILD_CHECK(failure.rfind("Build error: ", 0) == 0);
            CHILD_CHECK(failure.find(" CL_DEVICE_NOT_FOUND ") != std::string::npos);
            CHILD_CHECK(!kernels.isEnableGPU());

            std::vector<unsigned char> mask(4, 255);
            std::vector<float> pixels(16, 0.25f), prediction(4, 0.5f);
            float* out = pixels.data();
            CHILD_CHECK(kernels.RunOpenCLSoftLightPreview(mask.data(), out, 1.0f, 1.0f, 2, 2, 2, 2).empty());
            CHILD_CHECK(kernels.RunOpenCLPlugin(mask.data(), prediction.data(), out, 1.0f, 2, 2).empty());
            CHILD_CHECK(kernels.RunOpenCLResize(out, out, 2, 2, 1, 1).empty());
            for (float v : pixels)
                CHILD_CHECK(v == 0.25f);
            CHILD_CHECK(kernels.ClearOpenCL());
            CHILD_CHECK(kernels.ClearOpenCL());
            return 0;
        };
        EXPECT_EQ(0, runWithDeviceType(type, body));
    }
}

// At equal sizes each display pixel is one photo pixel: the preview is the
// CPU blend (for positive values, where the CPU's test of c <= 0 never
// applies) up to rounding. Smaller displays average first, then blend.
TEST(OpenCLKernel, PreviewMatchesItsFormulaAndTheCpuAtEqualSizes)
{
    const auto body = [] {
        OpenCLKernel kernels;
        CHILD_CHECK(kernels.InitOpenCL().empty());
        CHILD_CHECK(kernels.isEnableGPU());
        Scene scene(19, 13);
        const float alpha = 1.4f, warmth = 1.3f;

        std::vector<float> display;
        CHILD_CHECK(preview(kernels, scene, alpha, warmth, scene.w, scene.h, display).empty());
        ClampToUnitRange(display.data(), display.size());
        std::vector<float> result(scene.rgb.size()), cpuDisplay(display.size());
        CHILD_CHECK(SoftLightBlendCpu(scene.rgb.data(), scene.prediction.data(), scene.mask.data(), scene.w, scene.h,
                                      alpha, warmth, result.data(), cpuDisplay.data(), scene.w, scene.h));
        CHILD_CHECK(near(display, cpuDisplay, 2e-6f));

        struct Size {
            int dw, dh;
        };
        for (const Size size : {Size{7, 5}, Size{1, 1}}) {
            CHILD_CHECK(preview(kernels, scene, alpha, warmth, size.dw, size.dh, display).empty());
            CHILD_CHECK(near(display, previewReference(scene, alpha, warmth, size.dw, size.dh), 2e-6f));
        }

        // No prediction under a fully painted mask: the box means.
        Scene flat(19, 13, 0.0f);
        std::fill(flat.mask.begin(), flat.mask.end(), 255);
        CHILD_CHECK(preview(kernels, flat, alpha, warmth, 7, 5, display).empty());
        std::vector<float> means(display.size());
        ResizeImageForDisplay34(flat.rgb.data(), flat.w, flat.h, means.data(), 7, 5);
        CHILD_CHECK(near(display, means, 1e-6f));
        CHILD_CHECK(kernels.isEnableGPU());
        return 0;
    };
    EXPECT_EQ(0, runWithDeviceType("cpu", body));
}

TEST(OpenCLKernel, FullResolutionBlendAndResize)
{
    const auto body = [] {
        OpenCLKernel kernels;
        CHILD_CHECK(kernels.InitOpenCL().empty());
        Scene scene(19, 13);
        // Predictions within +-0.001 leave their pixel bit for bit.
        const float small[] = {0.0f, 0.001f, -0.001f, 0.0004f, -0.0007f};
        for (size_t i = 0; i < scene.prediction.size(); i += 3)
            scene.prediction[i] = small[(i / 3) % 5];

        std::vector<float> image = scene.rgb;
        float* pixels = image.data();
        const float alpha = 0.8f;
        const std::string blended =
            kernels.RunOpenCLPlugin(scene.mask.data(), scene.prediction.data(), pixels, alpha, scene.w, scene.h);
        CHILD_CHECK(blended.empty());
        for (size_t i = 0; i < scene.prediction.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                const float before = scene.rgb[3 * i + k];
                const float after = image[3 * i + k];
                if (std::fabs(scene.prediction[i]) <= 0.001f) {
                    CHILD_CHECK(std::memcmp(&before, &after, sizeof(float)) == 0);
                } else {
                    const float e = scene.prediction[i] * alpha * 2.0f * scene.mask[i] / 255.0f;
                    CHILD_CHECK(std::fabs(after - reference::blendSoftLight(before, e)) <= 2e-6f);
                }
            }
        }

        std::vector<float> resized(4 * 7 * 5, 0.0f), expected(resized.size());
        float* in = scene.rgb.data();
        float* out = resized.data();
        CHILD_CHECK(kernels.RunOpenCLResize(in, out, scene.w, scene.h, 7, 5).empty());
        ResizeImageForDisplay34(scene.rgb.data(), scene.w, scene.h, expected.data(), 7, 5);
        CHILD_CHECK(near(resized, expected, 1e-6f));
        return 0;
    };
    EXPECT_EQ(0, runWithDeviceType("cpu", body));
}

// A failed preview returns its text at once and leaves the component off,
// so the caller redraws on the CPU in the same call; later runs do nothing.
TEST(OpenCLKernel, PreviewFailureDisablesTheKernels)
{
    const auto otherDisplaySize = [] {
        {
            OpenCLKernel kernels;
            CHILD_CHECK(kernels.InitOpenCL().empty());
            Scene scene(19, 13);
            std::vector<float> input = scene.packed();
            std::vector<float> display(4 * 7 * 5, 0.0f);
            CHILD_CHECK(kernels.SetupBuffersOpenCL(input.data(), display.data(), scene.w, scene.h, 7, 5).empty());

            // The kernel writes nothing outside its image and the read-back
            // of a larger region is refused.
            std::vector<float> larger(4 * 9 * 5, -1.0f);
            float* out = larger.data();
            const std::string failure =
                kernels.RunOpenCLSoftLightPreview(scene.mask.data(), out, 1.0f, 1.0f, scene.w, scene.h, 9, 5);
            CHILD_CHECK(failure == " CL_INVALID_VALUE6 ");
            CHILD_CHECK(!kernels.isEnableGPU());
            const std::string again =
                kernels.RunOpenCLSoftLightPreview(scene.mask.data(), out, 1.0f, 1.0f, scene.w, scene.h, 9, 5);
            CHILD_CHECK(again.empty());
            for (float v : larger)
                CHILD_CHECK(v == -1.0f);
        }
        // Disabled, the component still released its images and device.
        CHILD_CHECK(noLeaks());
        return 0;
    };
    EXPECT_EQ(0, runWithDeviceType("cpu", otherDisplaySize));

    const auto noMask = [] {
        OpenCLKernel kernels;
        CHILD_CHECK(kernels.InitOpenCL().empty());
        Scene scene(19, 13);
        std::vector<float> display;
        CHILD_CHECK(preview(kernels, scene, 1.0f, 1.0f, 7, 5, display).empty());
        float* out = display.data();
        const std::string failure = kernels.RunOpenCLSoftLightPreview(nullptr, out, 1.0f, 1.0f, scene.w, scene.h, 7, 5);
        CHILD_CHECK(failure == " CL_INVALID_HOST_PTR41 ");
        CHILD_CHECK(!kernels.isEnableGPU());

        OpenCLKernel withoutSetUp;
        CHILD_CHECK(withoutSetUp.InitOpenCL().empty());
        const std::string noImages =
            withoutSetUp.RunOpenCLSoftLightPreview(scene.mask.data(), out, 1.0f, 1.0f, scene.w, scene.h, 7, 5);
        CHILD_CHECK(noImages == " CL_INVALID_MEM_OBJECT41 ");
        CHILD_CHECK(!withoutSetUp.isEnableGPU());
        return 0;
    };
    EXPECT_EQ(0, runWithDeviceType("cpu", noMask));
}

// An image the device cannot hold (wider than its 2-D image limit): the
// set-up reports it and leaves the component off.
TEST(OpenCLKernel, SetUpFailureDisablesTheKernels)
{
    const auto body = [] {
        OpenCLKernel kernels;
        CHILD_CHECK(kernels.InitOpenCL().empty());
        const int w = 70000, h = 1;
        std::vector<float> input(size_t(4) * w * h, 0.5f), display(4, 0.0f);
        const std::string failure = kernels.SetupBuffersOpenCL(input.data(), display.data(), w, h, 1, 1);
        CHILD_CHECK(failure.find("1 ") != std::string::npos);
        CHILD_CHECK(failure.rfind(" CL_", 0) == 0);
        CHILD_CHECK(!kernels.isEnableGPU());
        return 0;
    };
    EXPECT_EQ(0, runWithDeviceType("cpu", body));
}

// Set-up twice with other sizes replaces the images; ClearOpenCL twice
// releases once; nothing leaks (checked by the leak checker where built in).
TEST(OpenCLKernel, SetUpTwiceAndClearTwice)
{
    const auto body = [] {
        {
            OpenCLKernel kernels;
            CHILD_CHECK(kernels.InitOpenCL().empty());
            Scene first(19, 13);
            std::vector<float> display;
            CHILD_CHECK(preview(kernels, first, 1.2f, 1.1f, 7, 5, display).empty());
            Scene second(13, 11);
            CHILD_CHECK(preview(kernels, second, 1.2f, 1.1f, 5, 4, display).empty());
            CHILD_CHECK(near(display, previewReference(second, 1.2f, 1.1f, 5, 4), 2e-6f));
            CHILD_CHECK(kernels.ClearOpenCL());
            CHILD_CHECK(!kernels.isEnableGPU());
            CHILD_CHECK(kernels.ClearOpenCL());
            float* out = display.data();
            CHILD_CHECK(kernels.RunOpenCLSoftLightPreview(second.mask.data(), out, 1.0f, 1.0f, 13, 11, 5, 4).empty());
        }
        {
            // Destroyed while enabled and holding images.
            OpenCLKernel kernels;
            CHILD_CHECK(kernels.InitOpenCL().empty());
            Scene scene(13, 11);
            std::vector<float> display;
            CHILD_CHECK(preview(kernels, scene, 1.0f, 1.0f, 5, 4, display).empty());
        }
        CHILD_CHECK(noLeaks());
        return 0;
    };
    EXPECT_EQ(0, runWithDeviceType("cpu", body));
}

TEST(OpenCLKernel, TryBuildReadsTheWorkItemSizes)
{
    const auto body = [] {
        OpenCLKernel kernels;
        CHILD_CHECK(kernels.TryBuild(nullptr).empty());
        CHILD_CHECK(kernels.getMaxWorkItemSizeX() == 0 && kernels.getMaxWorkItemSizeY() == 0);
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        CHILD_CHECK(clGetPlatformIDs(1, &platform, nullptr) == CL_SUCCESS);
        CHILD_CHECK(clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, nullptr) == CL_SUCCESS);
        size_t sizes[3] = {};
        CHILD_CHECK(clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof sizes, sizes, nullptr) == CL_SUCCESS);
        CHILD_CHECK(kernels.TryBuild(device).empty());
        CHILD_CHECK(kernels.getMaxWorkItemSizeX() == sizes[0]);
        CHILD_CHECK(kernels.getMaxWorkItemSizeY() == sizes[1]);
        return 0;
    };
    EXPECT_EQ(0, runWithDeviceType("cpu", body));
}
