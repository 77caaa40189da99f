// The program cache with real PoCL programs. Every OpenCL call runs in a
// forked child: a damaged binary that slipped through would abort PoCL, and a
// process that has used OpenCL must not fork.
#include "NNInference/ProgramBinary.h"
#include "NNInference/ProgramCache.h"
#include "NNInference/cl_info.h"
#include "tests/NNInference/child_check.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::runInChild;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Exit codes of the child. They differ from 0 and from the 1 a failed check returns, so the parent
// can tell a build from source apart from a load out of the cache.
constexpr int kBuiltFromSource = 10;
constexpr int kLoadedFromCache = 11;
// The kernel writes 7 into its only output. Its text's hash is part of the cache path, and the run
// after creation checks for that 7.
const char* const kText = "__kernel void k(__global int* o){o[0]=7;}";

// Runs in the child before the cache is consulted: (cache path, device name,
// driver version).
using Tamper = std::function<void(const std::string&, const std::string&, const std::string&)>;

// A model's program creation as the runtime does it (cache, else source,
// then store), followed by one run of the kernel. Returns kBuiltFromSource or
// kLoadedFromCache; 1 when a check failed.
int createProgramAndRun(const Tamper& tamper = {},
                        std::optional<CachedProgramOutcome> expectedOutcome = std::nullopt)
{
    // Takes the first platform and its first device of any type, so every child sees the same
    // device name and driver version and therefore the same cache path.
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_int status = CL_SUCCESS;
    CHILD_CHECK(clGetPlatformIDs(1, &platform, nullptr) == CL_SUCCESS);
    CHILD_CHECK(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) == CL_SUCCESS);
    ClContext context(clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status));
    CHILD_CHECK(status == CL_SUCCESS);
    const std::string name = clDeviceInfoText(device, CL_DEVICE_NAME);
    const std::string driver = clDeviceInfoText(device, CL_DRIVER_VERSION);
    CHILD_CHECK(!name.empty() && !driver.empty());
    // The path depends only on the device name and the text's hash, so a later process finds the
    // file an earlier one stored.
    const std::string path = programCachePath(name, programTextHash(kText));
    // Tampering happens before the load, so the load sees the spoilt file and never the one the
    // last run stored.
    if (tamper)
        tamper(path, name, driver);

    // The outcome is compared only when the caller names one; inChild() without arguments checks
    // just the returned code.
    CachedProgram cached = loadCachedProgram(path, context.get(), device, name, driver);
    if (expectedOutcome)
        CHILD_CHECK(cached.outcome == *expectedOutcome);
    ClProgram program = std::move(cached.program);
    // A non-empty program means the cache supplied it. It must then report Loaded, with the binary
    // handed to OpenCL and both its creation and build succeeding.
    const bool fromCache = static_cast<bool>(program);
    if (fromCache) {
        CHILD_CHECK(cached.outcome == CachedProgramOutcome::Loaded);
        CHILD_CHECK(cached.handedToOpenCL && cached.createStatus == CL_SUCCESS && cached.buildStatus == CL_SUCCESS);
        // A program made from a binary has no source text: the compiler was
        // not given one.
        size_t sourceSize = 99;
        CHILD_CHECK(clGetProgramInfo(program.get(), CL_PROGRAM_SOURCE, 0, nullptr, &sourceSize) == CL_SUCCESS);
        // The size starts at 99 so that a query leaving it untouched fails the check; 0 or 1 (a
        // lone terminator) means no source was kept.
        CHILD_CHECK(sourceSize <= 1);
    } else {
        // Any outcome but Loaded must leave no program, and the runtime's fallback follows: build
        // from source, read back the binary, store it.
        CHILD_CHECK(cached.outcome != CachedProgramOutcome::Loaded);
        const char* text = kText;
        program.reset(clCreateProgramWithSource(context.get(), 1, &text, nullptr, &status));
        CHILD_CHECK(status == CL_SUCCESS);
        CHILD_CHECK(clBuildProgram(program.get(), 1, &device, nullptr, nullptr, nullptr) == CL_SUCCESS);
        std::string log;
        CHILD_CHECK(programBuildLog(program.get(), device, log));
        const ProgramBinary built = readProgramBinary(program.get());
        // Exactly one device's binary is expected, with both the size query and the binary query
        // succeeding.
        CHILD_CHECK(built.deviceCount == 1 && built.sizesStatus == CL_SUCCESS && built.binariesStatus == CL_SUCCESS);
        CHILD_CHECK(!built.bytes.empty());
        // The store must succeed exactly when a path exists; an empty path must store nothing and
        // report false.
        CHILD_CHECK(storeProgramBinary(path, name, driver, built.bytes) == !path.empty());
    }

    // One work item is launched and read back with a blocking read, so a program from a cached
    // binary is proven to run, not just to load.
    ClQueue queue(clCreateCommandQueue(context.get(), device, 0, &status));
    CHILD_CHECK(status == CL_SUCCESS);
    ClKernel kernel(clCreateKernel(program.get(), "k", &status));
    CHILD_CHECK(status == CL_SUCCESS);
    ClMem out(clCreateBuffer(context.get(), CL_MEM_WRITE_ONLY, sizeof(cl_int), nullptr, &status));
    CHILD_CHECK(status == CL_SUCCESS);
    cl_mem outHandle = out.get();
    CHILD_CHECK(clSetKernelArg(kernel.get(), 0, sizeof outHandle, &outHandle) == CL_SUCCESS);
    const size_t global = 1;
    CHILD_CHECK(clEnqueueNDRangeKernel(queue.get(), kernel.get(), 1, nullptr, &global, nullptr, 0, nullptr,
                                       nullptr) == CL_SUCCESS);
    cl_int value = 0;
    CHILD_CHECK(clEnqueueReadBuffer(queue.get(), out.get(), CL_TRUE, 0, sizeof value, &value, 0, nullptr, nullptr) ==
                CL_SUCCESS);
    CHILD_CHECK(value == 7);
    return fromCache ? kLoadedFromCache : kBuiltFromSource;
}

int inChild(const Tamper& tamper = {}, std::optional<CachedProgramOutcome> expectedOutcome = std::nullopt)
{
    // The lambda captures by reference; the child's exit code becomes the result.
    return runInChild([&] { return createProgramAndRun(tamper, expectedOutcome); });
}

// Name and content of every entry of a folder.
std::map<std::string, std::string> folderContent(const std::string& folder)
{
    // A map ordered by name, so two snapshots compare equal regardless of the order the directory
    // lists its entries in.
    std::map<std::string, std::string> content;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        content[entry.path().filename()] = readFile(entry.path());
    return content;
}

} // namespace

TEST(ProgramCacheOpenCL, SecondProcessLoadsTheBinaryInsteadOfBuilding)
{
    const std::string folder = programCacheFolder();
    ASSERT_FALSE(folder.empty());
    // Expects an empty cache folder at the start; after this build exactly one file must exist.
    EXPECT_EQ(inChild({}, CachedProgramOutcome::NotCached), kBuiltFromSource);

    const auto files = folderContent(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string fileName = files.begin()->first;
    // The file is named "ailayers_" followed by the device part, then "_", the text's hash and
    // ".tmp".
    const std::string suffix = "_" + std::to_string(programTextHash(kText)) + ".tmp";
    EXPECT_EQ(fileName.rfind("ailayers_", 0), 0u) << fileName;
    EXPECT_EQ(fileName.substr(fileName.size() - suffix.size()), suffix);
    struct stat st {};
    // lstat examines the entry itself, not a link's target, and only the owner may read or write
    // it.
    ASSERT_EQ(lstat((folder + "/" + fileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(inChild({}, CachedProgramOutcome::Loaded), kLoadedFromCache);
    // A third run with no expected outcome must still come from the cache: loading did not consume
    // or spoil the file.
    EXPECT_EQ(inChild(), kLoadedFromCache);
}

TEST(ProgramCacheOpenCL, UnusableFilesEndInARebuildThatRewritesThem)
{
    // A file outside the cache that the planted link points to; the end of the test checks it was
    // neither written nor joined by another file.
    TempDir outside;
    const std::string target = outside.file("not-ours");
    writeFile(target, "keep");

    using Outcome = CachedProgramOutcome;
    struct Case {
        const char* what;
        Tamper tamper;
        Outcome outcome;
    };
    const Case cases[] = {
        {"zero-length", [](const std::string& p, auto&, auto&) { writeFile(p, ""); }, Outcome::NotCached},
        {"junk", [](const std::string& p, auto&, auto&) { writeFile(p, std::string(5000, '\x7f')); },
         Outcome::NotCached},
        {"truncated",
         [](const std::string& p, auto&, auto&) {
             const std::string bytes = readFile(p);
             writeFile(p, bytes.substr(0, bytes.size() / 2));
         },
         Outcome::NotCached},
        {"bit flipped",
         [](const std::string& p, auto&, auto&) {
             std::string bytes = readFile(p);
             // Flips one bit three quarters through the file, keeping its length.
             bytes[bytes.size() * 3 / 4] ^= 0x10;
             writeFile(p, bytes);
         },
         Outcome::NotCached},
        {"another driver's binary",
         [](const std::string& p, const std::string& name, const std::string& driver) {
             std::vector<unsigned char> binary;
             // The same binary stored again under a different driver version must not be loaded
             // for the current driver.
             if (loadProgramBinary(p, name, driver, binary))
                 storeProgramBinary(p, name, driver + " (older)", binary);
         },
         Outcome::NotCached},
        {"well-formed file with a binary OpenCL refuses",
         [](const std::string& p, const std::string& name, const std::string& driver) {
             // A correctly framed file whose binary reaches OpenCL and is refused, reported as
             // Refused rather than NotCached.
             storeProgramBinary(p, name, driver, std::vector<unsigned char>(4000, 'A'));
         },
         Outcome::Refused},
        {"link planted at the name",
         [&](const std::string& p, auto&, auto&) {
             // The name is replaced by a link out of the cache; the rebuild must replace the link,
             // not write through it.
             unlink(p.c_str());
             if (symlink(target.c_str(), p.c_str()) != 0)
                 std::perror("symlink");
         },
         Outcome::NotCached},
    };

    // Seeds a good file. Each case then ends with a load, so every tamper starts from a valid
    // file.
    ASSERT_EQ(inChild(), kBuiltFromSource);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inChild(c.tamper, c.outcome), kBuiltFromSource);
        // The rebuild wrote a good file again.
        EXPECT_EQ(inChild({}, Outcome::Loaded), kLoadedFromCache);
    }
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_EQ(folderContent(outside.path()).size(), 1u);
    // The rebuilds leave one file, not a second one beside the spoilt one.
    EXPECT_EQ(folderContent(programCacheFolder()).size(), 1u);
}

TEST(ProgramCacheOpenCL, FolderOthersCouldWriteIsLeftAloneAndEveryRunBuilds)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
    };
    std::vector<Case> cases = {
        {"group-writable", [](const std::string& f) { chmod(f.c_str(), 0770); }},
    };
    // Changing the owner needs root, so that case is added only when running as root.
    if (geteuid() == 0)
        cases.push_back({"owned by another user", [](const std::string& f) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir base;
        const std::string folder = base.file("cache");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // A planted file that the runs must neither read as a program, remove nor overwrite; the
        // snapshot includes it.
        writeFile(folder + "/ailayers_planted.tmp", "planted");
        c.spoil(folder);
        const auto before = folderContent(folder);

        // Points the cache of children forked while it lives at this folder.
        ScopedEnv env("CORVALLE_CACHE_DIR", folder);
        // Both runs build: the folder is used neither for loading nor for storing, so its content
        // is unchanged.
        EXPECT_EQ(inChild({}, CachedProgramOutcome::NotCached), kBuiltFromSource);
        EXPECT_EQ(inChild({}, CachedProgramOutcome::NotCached), kBuiltFromSource);
        EXPECT_EQ(folderContent(folder), before);
    }
}
