// Helpers shared by the benchmarks: their command lines, the machine's load,
// a settings folder of their own, a portrait-like synthetic photo and a
// checksum of their output.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace bench_support {

// A benchmark's usage line. A run can take minutes to an hour, so anything
// on the command line it does not take ends it at once (status 2) rather
// than running some other measurement; --help prints the line (status 0).
class Usage {
public:
    Usage(std::string program, std::string arguments)
        : program_(std::move(program)), arguments_(std::move(arguments))
    {
    }

    int help() const
    {
        std::printf("usage: %s %s\n", program_.c_str(), arguments_.c_str());
        return 0;
    }

    int refuse(const std::string& problem) const
    {
        std::fprintf(stderr, "%s: %s\nusage: %s %s\n", program_.c_str(), problem.c_str(), program_.c_str(),
                     arguments_.c_str());
        return 2;
    }

private:
    std::string program_, arguments_;
};

// `text` as a whole number from low to high, all of it (atoi would take
// "abc" as 0 and "5x" as 5); nullopt otherwise.
inline std::optional<int> wholeNumber(const char* text, int low, int high)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < low || value > high)
        return std::nullopt;
    return int(value);
}

// The single "--<name> N" option of the engine benchmarks, N from low to
// high, into `value`; nullopt to go on, or the status to end with.
inline std::optional<int> readCountOption(int argc, char** argv, const Usage& usage, const std::string& name,
                                          int low, int high, int& value)
{
    if (argc == 2 && std::string(argv[1]) == "--help")
        return usage.help();
    if (argc == 1)
        return std::nullopt;
    if (argc != 3 || argv[1] != name)
        return usage.refuse("unexpected arguments");
    const std::optional<int> number = wholeNumber(argv[2], low, high);
    if (!number)
        return usage.refuse(name + " takes a whole number from " + std::to_string(low) + " to " +
                            std::to_string(high) + ", not \"" + argv[2] + "\"");
    value = *number;
    return std::nullopt;
}

// The bytes of a file; nullopt when it cannot be opened or read. A folder
// opens as a stream but fails its first read, which a stream iterator would
// throw out of.
inline std::optional<std::string> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (!(in && bytes << in.rdbuf()))
        return std::nullopt;
    return bytes.str();
}

// The load average ("1 min 5 min 15 min"): the machine may be shared.
inline std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A settings folder of the benchmark's own (unless CORVALLE_SETTINGS_DIR is
// set), removed at exit.
class SettingsFolder {
public:
    explicit SettingsFolder(const std::string& program)
    {
        if (std::getenv("CORVALLE_SETTINGS_DIR"))
            return;
        std::string pattern = "/tmp/" + program + "_settings.XXXXXX";
        if (const char* made = mkdtemp(pattern.data())) {
            folder_ = made;
            setenv("CORVALLE_SETTINGS_DIR", made, 1);
        }
    }
    ~SettingsFolder()
    {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

private:
    std::string folder_;
};

// One pixel of a portrait-like synthetic photo of width x height: gradients
// and a skin-toned ellipse with fine texture and spots.
inline void syntheticPortraitPixel(int x, int y, int width, int height, float* p)
{
    // At 6000 x 4000: centre (3000, 1900), radii 1400 and 1700.
    const int centreX = width / 2, centreY = height * 19 / 40;
    const float radiusX = float(width * 7 / 30), radiusY = float(height * 17 / 40);
    const float dx = (x - centreX) / radiusX, dy = (y - centreY) / radiusY;
    const bool skin = dx * dx + dy * dy < 1.0f;
    const float texture = 0.03f * std::sin(x * 0.31f + y * 0.17f) + 0.02f * std::sin(x * 0.013f - y * 0.021f);
    const float spot = ((x / 37 * 7 + y / 41 * 13) % 97 == 0) ? -0.12f : 0.0f;
    if (skin) {
        p[0] = 0.85f + texture + spot;
        p[1] = 0.67f + texture + spot;
        p[2] = 0.57f + texture + spot;
    } else {
        p[0] = 0.25f + 0.2f * x / width;
        p[1] = 0.35f + 0.1f * y / height + texture;
        p[2] = 0.6f;
    }
}

// The synthetic portrait in the engine's buffer form (new[], three floats per
// pixel, one spare pixel), with a few values out of [0, 1] as a raw file may
// hold them. Null when there is no memory for it.
inline float* newSyntheticPhoto(int width, int height)
{
    const size_t pixels = size_t(width) * height;
    float* photo = new (std::nothrow) float[(pixels + 1) * 3];
    if (!photo)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        float* row = photo + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            float* p = row + size_t(x) * 3;
            syntheticPortraitPixel(x, y, width, height, p);
            if ((x * 7 + y * 3) % 1009 == 0)
                p[0] = -0.05f;
            if ((x * 5 + y * 11) % 1013 == 0)
                p[2] = 1.08f;
        }
    }
    std::fill(photo + pixels * 3, photo + (pixels + 1) * 3, 0.0f);
    return photo;
}

// FNV-1a over the bytes of `count` floats: the same value from run to run
// and before and after a change that must not change the output.
inline uint64_t checksum(const float* values, size_t count)
{
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    for (size_t i = 0; i < count * sizeof(float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

} // namespace bench_support
