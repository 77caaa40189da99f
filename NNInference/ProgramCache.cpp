#include "NNInference/ProgramCache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File layout, integers little-endian:
//   0  8  magic
//   8  4  format version
//  12  4  device name length
//  16  4  driver version length
//  20  4  zero
//  24  8  payload length
//  32  8  checksum (FNV-1a) of everything after the header
//  40     device name, driver version, payload
constexpr char kMagic[8] = {'C', 'V', 'L', 'C', 'L', 'B', 'I', 'N'};
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kHeaderSize = 40;
// Far above any real program binary; keeps a stray huge file from being read.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 30;

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t fnv1a(const unsigned char* data, size_t size, uint64_t hash = kFnvOffset)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= kFnvPrime;
    }
    return hash;
}

void putLE(unsigned char* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t getLE(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(at[i]) << (8 * i);
    return value;
}

bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && isAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

// A relative folder would make the cache depend on the host's working folder,
// so only absolute ones count (XDG says the same of XDG_CACHE_HOME).
std::string configuredFolder()
{
    const char* own = std::getenv("CORVALLE_CACHE_DIR");
    if (own && *own)
        return isAbsolute(own) ? withoutTrailingSlashes(own) : std::string();
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (isAbsolute(xdg))
        return withoutTrailingSlashes(xdg) + "/Corvalle/opencl";
    const std::string home = homeFolder();
    if (home.empty())
        return {};
    return withoutTrailingSlashes(home) + "/.cache/Corvalle/opencl";
}

void makeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

// Anyone who can write into the folder could plant a binary for us to run.
bool isPrivateFolder(const std::string& folder)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// read() or write() until `size` bytes have moved; false at an error or the
// end of the file.
template <typename Transfer, typename Byte>
bool transferAll(Transfer transfer, int fd, Byte* data, size_t size)
{
    while (size > 0) {
        ssize_t n = transfer(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* data, size_t size)
{
    return transferAll(::write, fd, data, size);
}

bool readAll(int fd, unsigned char* data, size_t size)
{
    return transferAll(::read, fd, data, size);
}

// Reads the file at `path` into `bytes` when it is a regular file of ours of
// a sane size. Returns false with `missing` set when there is no file at all.
bool readCacheFile(const std::string& path, std::vector<unsigned char>& bytes, bool& missing)
{
    missing = false;
    // O_NOFOLLOW: never read through a planted link. O_NONBLOCK: a planted
    // FIFO must not block the open; the type check below rejects it.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        missing = (errno == ENOENT);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              static_cast<uint64_t>(st.st_size) <= kMaxFileSize;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        ok = readAll(fd, bytes.data(), bytes.size());
    }
    close(fd);
    return ok;
}

// The payload of a well-formed file for this device and driver; empty when
// anything does not match.
bool extractPayload(const std::vector<unsigned char>& file, const std::string& deviceName,
                    const std::string& driverVersion, std::vector<unsigned char>& payload)
{
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const unsigned char* h = file.data();
    if (getLE(h + 8, 4) != kFormatVersion || getLE(h + 20, 4) != 0)
        return false;
    const uint64_t nameLength = getLE(h + 12, 4);
    const uint64_t driverLength = getLE(h + 16, 4);
    const uint64_t payloadLength = getLE(h + 24, 8);
    const uint64_t rest = file.size() - kHeaderSize;
    // Each length is checked against what is left before any sum, so nothing
    // can overflow.
    if (payloadLength == 0 || nameLength > rest || driverLength > rest - nameLength ||
        payloadLength != rest - nameLength - driverLength)
        return false;
    if (getLE(h + 32, 8) != fnv1a(h + kHeaderSize, static_cast<size_t>(rest)))
        return false;
    const char* names = reinterpret_cast<const char*>(h + kHeaderSize);
    if (std::string(names, nameLength) != deviceName ||
        std::string(names + nameLength, driverLength) != driverVersion)
        return false;
    payload.assign(file.end() - static_cast<std::ptrdiff_t>(payloadLength), file.end());
    return true;
}

} // namespace

uint64_t programTextHash(const std::string& text)
{
    return fnv1a(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string programCacheFileName(const std::string& deviceName, uint64_t hash)
{
    std::string name = deviceName;
    for (char& c : name) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!keep)
            c = '_';
    }
    return "ailayers_" + name + "_" + std::to_string(hash) + ".tmp";
}

std::string programCacheFolder()
{
    const std::string folder = configuredFolder();
    if (folder.empty())
        return {};
    makeFolders(folder);
    return isPrivateFolder(folder) ? folder : std::string();
}

std::string programCachePath(const std::string& deviceName, uint64_t hash)
{
    const std::string folder = programCacheFolder();
    if (folder.empty())
        return {};
    return (folder == "/" ? folder : folder + "/") + programCacheFileName(deviceName, hash);
}

void discardProgramCacheFile(const std::string& path)
{
    struct stat st {};
    if (!path.empty() && lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        unlink(path.c_str());
}

bool loadProgramBinary(const std::string& path, const std::string& deviceName, const std::string& driverVersion,
                       std::vector<unsigned char>& binary)
{
    binary.clear();
    if (path.empty())
        return false;
    std::vector<unsigned char> file;
    bool missing = false;
    if (readCacheFile(path, file, missing) && extractPayload(file, deviceName, driverVersion, binary))
        return true;
    binary.clear();
    // A damaged or stale file would only fail again; the next build rewrites it.
    if (!missing)
        discardProgramCacheFile(path);
    return false;
}

bool storeProgramBinary(const std::string& path, const std::string& deviceName, const std::string& driverVersion,
                        const std::vector<unsigned char>& binary)
{
    if (path.empty() || binary.empty() || deviceName.size() > UINT32_MAX || driverVersion.size() > UINT32_MAX)
        return false;

    std::vector<unsigned char> head(kHeaderSize);
    std::memcpy(head.data(), kMagic, sizeof kMagic);
    putLE(head.data() + 8, kFormatVersion, 4);
    putLE(head.data() + 12, deviceName.size(), 4);
    putLE(head.data() + 16, driverVersion.size(), 4);
    putLE(head.data() + 20, 0, 4);
    putLE(head.data() + 24, binary.size(), 8);
    head.insert(head.end(), deviceName.begin(), deviceName.end());
    head.insert(head.end(), driverVersion.begin(), driverVersion.end());
    const uint64_t checksum = fnv1a(binary.data(), binary.size(), fnv1a(head.data() + kHeaderSize, head.size() - kHeaderSize));
    putLE(head.data() + 32, checksum, 8);

    // mkostemp creates the file with O_CREAT|O_EXCL and mode 0600: it never
    // opens an existing file or follows a link, and no one else can read it.
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, head.data(), head.size()) &&
              writeAll(fd, binary.data(), binary.size());
    ok = (close(fd) == 0) && ok;
    // rename replaces whatever sits at the name (a link itself, not its target).
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
