#include "utils/settings_store.h"

#include <plist/plist.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string settingsFolder();

// The store's lock for a read-modify-write of its files: the mutex between
// this process's threads, and an exclusive lock on a file beside the
// settings between processes (a batch and the editor both writing), so no
// process writes back a dictionary read before another's change. Without
// the folder there is nothing to write and nothing to lock.
class StoreLock {
public:
    StoreLock() : lock_(storeMutex())
    {
        const std::string path = settingsFolder() + "/Corvalle.plist.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StoreLock()
    {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    int fd_ = -1;
};

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::string settingsFolder()
{
    if (const char* dir = std::getenv("CORVALLE_SETTINGS_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Corvalle";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/Corvalle";
    return "/tmp/Corvalle";
}

// A regular file's bytes. Anything else at the path (a folder, a FIFO that
// would wait for a writer, a device) is no settings file.
bool readWholeFile(const std::string& path, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.clear();
    char chunk[65536];
    while (ok) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0;
        if (n <= 0)
            break;
        bytes.append(chunk, size_t(n));
    }
    close(fd);
    return ok;
}

// The settings are one flat dictionary of strings. The XML reader and writer
// recurse once per open container, so a file nested thousands deep would
// overflow the stack, and the writer indents each level, so one nested
// hundreds deep grows a hundredfold when written back: neither is a
// settings file of ours, nor is a legacy file with thousands of values.
// The depth is counted as the reader sees it, without what it skips
// (comments, CDATA, processing instructions, the DOCTYPE), where a closing
// tag would hide nesting; a closing tag with no opening one is refused, and
// the count of all openings bounds the nesting whatever the reader skips.
constexpr int kMaxContainerDepth = 32;
constexpr int kMaxContainers = 1000;

bool nestedTooDeep(const std::string& xml)
{
    int depth = 0, containers = 0;
    const auto startsAt = [&](size_t at, const char* text) { return xml.compare(at, std::strlen(text), text) == 0; };
    for (size_t open = xml.find('<'); open != std::string::npos; open = xml.find('<', open + 1)) {
        const char* skippedEnd = startsAt(open, "<!--")        ? "-->"
                                 : startsAt(open, "<![CDATA[") ? "]]>"
                                 : startsAt(open, "<?")        ? "?>"
                                 : startsAt(open, "<!")        ? ">"
                                                               : nullptr;
        if (skippedEnd) {
            open = xml.find(skippedEnd, open + 2);
            if (open == std::string::npos)
                break;
            continue;
        }
        const bool closing = startsAt(open, "</");
        const size_t name = open + (closing ? 2 : 1);
        if (xml.compare(name, 4, "dict") != 0 && xml.compare(name, 5, "array") != 0)
            continue;
        const size_t end = xml.find('>', name);
        if (end == std::string::npos)
            break;
        if (closing) {
            if (--depth < 0)
                return true;
        } else if (xml[end - 1] != '/' && (++depth > kMaxContainerDepth || ++containers > kMaxContainers)) {
            return true;
        }
    }
    return false;
}

// The root dictionary of an XML property list file, or null when the file is
// missing or holds something else.
PlistPtr loadDictionary(const std::string& path)
{
    std::string xml;
    if (!readWholeFile(path, xml) || xml.empty() || xml.size() > UINT32_MAX || nestedTooDeep(xml))
        return nullptr;
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return nullptr;
    return owner;
}

bool stringValue(plist_t dict, const std::string& key, std::string& value)
{
    plist_t item = plist_dict_get_item(dict, key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return false;
    char* text = nullptr;
    plist_get_string_val(item, &text);
    value = text ? text : "";
    std::free(text);
    return true;
}

// Where a write to `path` goes: the file a symbolic link there points to (a
// settings file kept with the user's other dotfiles stays a link and gets
// the change), also one not made yet, else `path` itself.
std::string writeTarget(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), std::free);
    if (resolved)
        return resolved.get();
    std::string target(size_t(PATH_MAX), '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || size_t(length) >= target.size())
        return path;
    target.resize(size_t(length));
    if (target.front() == '/')
        return target;
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
}

// Serialises `dict` and replaces `path` with it through a temporary file in
// the same folder, so a reader never sees half a file. False when nothing
// was written.
bool writeDictionary(plist_t dict, const std::string& path)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    if (!xml)
        return false;
    std::unique_ptr<char, void (*)(char*)> xmlOwner(xml, plist_to_xml_free);
    if (length == 0)
        return false;

    const std::string target = writeTarget(path);
    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    for (uint32_t done = 0; ok && done < length;) {
        ssize_t n = write(fd, xml + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<uint32_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), target.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

bool getFromPlistLocked(const std::string& key, std::string& value)
{
    PlistPtr dict = loadDictionary(settingsFilePath());
    return dict && stringValue(dict.get(), key, value);
}

// False when the value could not be stored.
bool updatePlistLocked(const std::string& value, const std::string& key)
{
    const std::string path = settingsFilePath();
    PlistPtr dict;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        // A file that is not a property list is never repaired: leave it as it is.
        dict = loadDictionary(path);
        if (!dict)
            return false;
    } else {
        dict.reset(plist_new_dict());
    }
    plist_dict_set_item(dict.get(), key.c_str(), plist_new_string(value.c_str()));
    return writeDictionary(dict.get(), path);
}

// The legacy value of `section` + `name`, "" when there is none.
std::string oldSettingLocked(const std::string& section, const std::string& name)
{
    PlistPtr dict = loadDictionary(legacyDefaultsPath());
    std::string old;
    if (!dict || !stringValue(dict.get(), section + name, old))
        old.clear();
    return old;
}

std::string deleteOldSettingsLocked(const std::string& section, const std::string& name)
{
    const std::string path = legacyDefaultsPath();
    PlistPtr dict = loadDictionary(path);
    const std::string key = section + name;
    if (!dict || !plist_dict_get_item(dict.get(), key.c_str()))
        return "";
    std::string old;
    if (!stringValue(dict.get(), key, old))
        old.clear();
    plist_dict_remove_item(dict.get(), key.c_str());
    writeDictionary(dict.get(), path);
    return old;
}

} // namespace

std::string settingsFilePath()
{
    return settingsFolder() + "/Corvalle.plist";
}

std::string legacyDefaultsPath()
{
    return settingsFolder() + "/legacy-defaults.plist";
}

bool createSettingsFolder()
{
    const std::string folder = settingsFolder();
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Parents of a default location (~/.config) may be missing too.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool getFromPlist(const std::string& key, std::string& value)
{
    std::lock_guard<std::mutex> lock(storeMutex());
    return getFromPlistLocked(key, value);
}

void updatePlist(const std::string& value, const std::string& key)
{
    const StoreLock lock;
    updatePlistLocked(value, key);
}

void setToReg(const std::string& section, const std::string& name, const std::string& value)
{
    updatePlist(value, section + "_" + name);
}

bool storeSetting(const std::string& section, const std::string& name, const std::string& value)
{
    const StoreLock lock;
    return updatePlistLocked(value, section + "_" + name);
}

std::string deleteOldSettings(const std::string& section, const std::string& name)
{
    const StoreLock lock;
    return deleteOldSettingsLocked(section, name);
}

std::string getFromReg(const std::string& section, const std::string& name, const std::string& defaultValue)
{
    const std::string key = section + "_" + name;
    // One lock for the whole look-up and write-back: a concurrent setToReg
    // cannot slip in between and be overwritten by the default.
    // A legacy value leaves its old file only once the settings file holds
    // the key: while that file cannot be written, the legacy one keeps it.
    const StoreLock lock;
    std::string value;
    if (getFromPlistLocked(key, value)) {
        deleteOldSettingsLocked(section, name);
        return value;
    }
    const std::string old = oldSettingLocked(section, name);
    value = old.empty() ? defaultValue : old;
    if (updatePlistLocked(value, key))
        deleteOldSettingsLocked(section, name);
    return value;
}

int parseSettingInt(const std::string& text, int defaultValue)
{
    if (text.empty())
        return defaultValue;
    return std::stoi(text, nullptr, 10);
}

int getFromRegInt(const std::string& section, const std::string& name, int defaultValue)
{
    return parseSettingInt(getFromReg(section, name, std::to_string(defaultValue)), defaultValue);
}

int getFromRegIntOr(const std::string& section, const std::string& name, int defaultValue)
{
    try {
        return getFromRegInt(section, name, defaultValue);
    } catch (const std::logic_error&) { // invalid_argument, out_of_range
        return defaultValue;
    }
}
