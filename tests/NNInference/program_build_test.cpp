// Building a model's program: through the private program cache across
// processes, for new sizes, with a failing build, and the kernel objects of
// each layer. Tests that fork keep OpenCL out of the parent: a process that
// has used OpenCL must not fork.
#include "tests/NNInference/child_check.h"
#include "tests/NNInference/cl_test_context.h"
#include "tests/support/test_support.h"

#include "NNInference/ProgramCache.h"
#include "NNInference/cl_info.h"
#include "tools/model_writer/model_writer.h"
#include "utils/debug_log.h"

#include <filesystem>
#include <functional>

using model_writer::ModelWriter;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::TempDir;

namespace {

class ProgramBuild : public NNTest {};

// inpu -> co2d (3 x 3, 3 to 4 channels, relu) -> sigmoid.
std::string smallNetwork()
{
    ModelWriter w(5);
    model_writer::Conv conv;
    conv.outputChannels = 4;
    conv.activation = "relu";
    w.unary("mre1", w.conv2d(w.input(3), conv));
    return w.bytes();
}

std::vector<std::string> cacheFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(programCacheFolder()))
        names.push_back(entry.path().filename());
    return names;
}

std::string kernelName(cl_kernel kernel)
{
    char name[64] = {};
    clGetKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, sizeof name - 1, name, nullptr);
    return name;
}

cl_uint referenceCount(cl_program program)
{
    cl_uint count = 0;
    clGetProgramInfo(program, CL_PROGRAM_REFERENCE_COUNT, sizeof count, &count, nullptr);
    return count;
}

std::vector<float> ramp(size_t count)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = float(i % 17) / 16.0f - 0.3f;
    return values;
}

constexpr int kBuilt = 10;
constexpr int kLoaded = 11;

// In a child: sizes and runs the small network, with the debug log on, and
// compares its output with the one an earlier child saved at `resultFile`
// (or saves it). Returns kBuilt or kLoaded by what the debug log says.
int compileAndRunInChild(const std::string& logName, const std::string& resultFile)
{
    ClTestContext& cl = ClTestContext::get();
    CHILD_CHECK(cl.context);
    cl_int status = CL_SUCCESS;
    ClQueue queue(clCreateCommandQueue(cl.context.get(), cl.device, 0, &status));
    CHILD_CHECK(status == CL_SUCCESS);

    NNModel model;
    model.logFileName = logName;
    std::istringstream stream(smallNetwork());
    CHILD_CHECK(model.loadModelFromStream(cl.context.get(), cl.device, stream));
    model.setInputsSizes({{9, 7, 3}});
    CHILD_CHECK(model.calculateImageSizes(cl.context.get(), cl.device, 3, false));
    CHILD_CHECK(model.processImage(queue.get(), ramp(9 * 7 * 3).data(), false));
    NNImage& last = *model.images.back();
    CHILD_CHECK(last.readFromGPU(queue.get()));
    const std::string result(reinterpret_cast<const char*>(last.hostData.data()), size_t(last.size()) * sizeof(float));
    if (testing_support::fileExists(resultFile))
        CHILD_CHECK(readFile(resultFile) == result);
    else
        testing_support::writeFile(resultFile, result);

    const std::string log = readFile(tempLogPath(logName));
    const bool built = log.find("createProgramWithSource: 0") != std::string::npos &&
                       log.find("clBuildProgram: 0") != std::string::npos;
    const bool loaded = log.find("createProgramWithBinary: 0") != std::string::npos;
    CHILD_CHECK(built != loaded);
    if (loaded) {
        // A program made from a binary was given no source to compile.
        size_t sourceSize = 99;
        CHILD_CHECK(clGetProgramInfo(model.program.get(), CL_PROGRAM_SOURCE, 0, nullptr, &sourceSize) == CL_SUCCESS);
        CHILD_CHECK(sourceSize <= 1);
    }
    return built ? kBuilt : kLoaded;
}

} // namespace

TEST(ProgramCacheAcrossProcesses, SecondCompileLoadsTheBinaryAndAnUnusableFileIsRebuilt)
{
    TempDir results;
    const std::string result = results.file("result");
    EXPECT_EQ(runInChild([&] { return compileAndRunInChild("first.log", result); }), kBuilt);
    const std::vector<std::string> files = cacheFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("ailayers_", 0), 0u) << files[0];
    EXPECT_EQ(runInChild([&] { return compileAndRunInChild("second.log", result); }), kLoaded);

    // A damaged file, and a well-formed one whose binary OpenCL refuses:
    // each is built from source and stored again, so the next process loads
    // it.
    const std::string path = programCacheFolder() + "/" + files[0];
    const std::function<int()> spoilers[] = {
        [&] {
            std::string bytes = readFile(path);
            for (size_t i = bytes.size() / 2; i < bytes.size(); ++i)
                bytes[i] = 'A';
            testing_support::writeFile(path, bytes);
            return 0;
        },
        [&] {
            ClTestContext& cl = ClTestContext::get();
            CHILD_CHECK(cl.context);
            CHILD_CHECK(storeProgramBinary(path, clDeviceInfoText(cl.device, CL_DEVICE_NAME),
                                           clDeviceInfoText(cl.device, CL_DRIVER_VERSION),
                                           std::vector<unsigned char>(4000, 'A')));
            return 0;
        },
    };
    int round = 0;
    for (const auto& spoil : spoilers) {
        SCOPED_TRACE(round == 0 ? "damaged file" : "binary OpenCL refuses");
        ASSERT_EQ(runInChild(spoil), 0);
        const std::string name = "spoilt" + std::to_string(round++);
        EXPECT_EQ(runInChild([&] { return compileAndRunInChild(name + "-build.log", result); }), kBuilt);
        EXPECT_EQ(runInChild([&] { return compileAndRunInChild(name + "-load.log", result); }), kLoaded);
    }
    EXPECT_NE(readFile(tempLogPath("spoilt1-build.log")).find("createProgramWithBinary: -"), std::string::npos)
        << "the refused binary was handed to OpenCL";
    EXPECT_EQ(cacheFiles(), files);
}

TEST_F(ProgramBuild, RecompileForNewSizesReleasesTheOldProgramAndKernels)
{
    NNModel model;
    ASSERT_TRUE(loadAndSize(model, smallNetwork(), {9, 7, 3})) << log();
    cl_program first = model.program.get();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(clRetainProgram(first), CL_SUCCESS);

    model.setInputsSizes({{12, 5, 3}});
    ASSERT_TRUE(model.calculateImageSizes(context(), device(), 3, false)) << log();
    ASSERT_NE(model.program.get(), first);
    // Only the reference taken above is left: the model released the old
    // program and every kernel made from it.
    EXPECT_EQ(referenceCount(first), 1u);
    EXPECT_EQ(clReleaseProgram(first), CL_SUCCESS);
    for (size_t i = 1; i < model.layers.size(); ++i) {
        cl_program owner = nullptr;
        ASSERT_EQ(clGetKernelInfo(model.layers[i]->kernels[0].get(), CL_KERNEL_PROGRAM, sizeof owner, &owner, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(owner, model.program.get()) << "layer " << i;
    }
    // Sizes are constants of the text: one cache file per size.
    EXPECT_EQ(cacheFiles().size(), 2u);
}

TEST_F(ProgramBuild, FailedBuildReportsTheLogAndCachesNothing)
{
    ModelWriter w(5);
    w.conv2d(w.input(3), model_writer::Conv());
    NNModel model;
    model.logFileName = "failed-build.log";
    ASSERT_TRUE(load(model, w.bytes())) << log();
    // The loader refuses codes outside the table; one set by hand reaches
    // the program as a function no prelude defines.
    model.layers[1]->activation = fourCC("oops");
    model.setInputsSizes({{9, 7, 3}});
    EXPECT_FALSE(model.calculateImageSizes(context(), device(), 3, false));
    const std::string text = log();
    EXPECT_EQ(text.rfind("No activation functions found!\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("!!! Error # -11 (CL_BUILD_PROGRAM_FAILURE)"), std::string::npos) << text;
    // The compiler's log names the unknown function; the code's own bytes
    // never reach the program text.
    EXPECT_NE(text.find("activationUnknown", 40), std::string::npos) << text;
    EXPECT_EQ(text.find("oops"), std::string::npos) << text;
    const std::string ending = "Error creating program\n\nError compiling kernels!\n";
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    EXPECT_TRUE(cacheFiles().empty());
    const std::string debug = readFile(tempLogPath("failed-build.log"));
    EXPECT_NE(debug.find("createProgramWithSource: 0"), std::string::npos) << debug;
    EXPECT_NE(debug.find("clBuildProgram: -11"), std::string::npos) << debug;
    EXPECT_FALSE(model.program.get() && model.layers[1]->kernels[0]) << "kernels of a program that did not build";
}

TEST_F(ProgramBuild, EveryLayerGetsItsKernelsByName)
{
    ModelWriter w(5);
    const int in = w.input(3);       // 0
    const int a = w.unary("relu", in); // 1
    const int b = w.unary("elu", a);   // 2
    model_writer::GroupNorm norm;
    const int g = w.groupNorm(b, norm);        // 3
    const int h = w.iirBlur("IIRH", g, 0.5f, 0.1f); // 4
    const int s = w.smoothBlur(h, 2.0f, 0.1f);      // 5
    w.iirBlur("IIRB", s, 2.0f, 0.1f);               // 6
    w.none();                                       // 7
    NNModel model;
    ASSERT_TRUE(loadAndSize(model, w.bytes(), {9, 7, 3})) << log();

    const std::vector<std::vector<std::string>> expected = {
        {},
        {"kernel1"},
        {"kernel2"},
        {"kernel3_0", "kernel3_1", "kernel3_2", "kernel3_3", "kernel3_4", "kernel3_5"},
        {"kernel4"},
        {"kernel5_0", "kernel5_1", "kernel5_2", "kernel5_3", "kernel5_4", "kernel5_5", "kernel5_6"},
        {"kernel6_0", "kernel6_1"},
        {},
    };
    ASSERT_EQ(model.layers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        std::vector<std::string> names;
        for (const ClKernel& kernel : model.layers[i]->kernels)
            if (kernel)
                names.push_back(kernelName(kernel.get()));
        EXPECT_EQ(names, expected[i]);
    }
}
