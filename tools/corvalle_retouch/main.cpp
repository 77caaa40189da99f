// corvalle-retouch: retouches photo files from the command line. It embeds
// the plug-in as any application would: loads Corvalle.so at run time,
// creates an instance and hands each photo to processImageFromFile.
//
//   corvalle-retouch [options] PHOTO...        (corvalle-retouch --help)
//   corvalle-retouch --edit [options] PHOTO    the plug-in's editor first:
//     showPluginWithImage on the photo; once the user applies, the settings
//     chosen there (getSettingsInJson) retouch the file through a fresh
//     instance, saved as without --edit
#include "tools/corvalle_retouch/editor_settings.h"
#include "tools/corvalle_retouch/options.h"
#include "tools/corvalle_retouch/photo_pixels.h"
#include "tools/corvalle_retouch/plugin_library.h"
#include "tools/corvalle_retouch/targets.h"
#include "tools/corvalle_retouch/terminal_progress.h"
#include "tools/corvalle_retouch/utf8_to_wide.h"
#include "platform/display_available.h"
#include "utils/control_characters.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
constexpr int exitNotApplied = 3;
constexpr int interfaceVersion = 1019;

using Instance = std::unique_ptr<CorvalleInstance, std::function<void(CorvalleInstance*)>>;

void fail(const std::string& message)
{
    std::cerr << "corvalle-retouch: " << controlCharactersShown(message, LineFeeds::Kept) << "\n";
}

// For one call into the plug-in, what it prints goes to standard error. The
// plug-in prints its console lines (why a photo failed, its notices, with -v
// the photo's file and size) on standard output, which this program keeps
// for its results; its own line for a failure, on standard error, points to
// the line above, which a log of the errors (2>errors.log) must hold.
class PluginConsoleOnStandardError {
public:
    PluginConsoleOnStandardError()
    {
        std::cout.flush();
        std::fflush(stdout);
        // Not inherited by any program the plug-in's OpenCL starts.
        saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            close(saved_);
            saved_ = -1;
        }
    }
    ~PluginConsoleOnStandardError()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    PluginConsoleOnStandardError(const PluginConsoleOnStandardError&) = delete;
    PluginConsoleOnStandardError& operator=(const PluginConsoleOnStandardError&) = delete;

private:
    int saved_ = -1;
};

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool sameFile(const std::string& a, const std::string& b)
{
    const std::optional<FileIdentity> first = identityOf(a);
    return first && first == identityOf(b);
}

// Why the photo cannot be read, or empty when it can be opened.
std::string unreadableReason(const std::string& photo)
{
    struct stat st;
    if (stat(photo.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode)) // opening a FIFO would wait for a writer
        return "it is not a regular file";
    FILE* file = std::fopen(photo.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    std::fclose(file);
    return {};
}

std::string describeResult(int code)
{
    switch (code) {
    case CORVALLE_LOAD_FAILED:
        return "the photo could not be loaded (the line above says why)";
    case CORVALLE_FOLDER_NOT_CREATED:
        return "the output folder could not be created";
    case CORVALLE_SAVE_FAILED:
        return "the result could not be computed or written (the line above says why)";
    case CORVALLE_OUTPUT_IS_FOLDER:
        return "the output path names a folder";
    case CORVALLE_PROCESSING_EXCEPTION:
        return "the engine failed while processing";
    default:
        return "the plug-in returned code " + std::to_string(code);
    }
}

std::string describeEditResult(int code)
{
    switch (code) {
    case CORVALLE_IMAGE_NOT_ACCEPTED:
        return "the editor did not accept the photo";
    case CORVALLE_BAD_WINDOW_IMAGE:
        return "the photo is too large for the editor";
    case CORVALLE_EDITING_EXCEPTION:
        return "the editor failed";
    default:
        return "the editor returned code " + std::to_string(code);
    }
}

// An instance released through the plug-in when it goes; null (reported) when
// the plug-in cannot load its networks.
Instance createInstance(const PluginLibrary& plugin)
{
    CorvalleInstance* made = nullptr;
    {
        const PluginConsoleOnStandardError console;
        made = plugin.createInstance();
    }
    Instance instance(made, [&plugin](CorvalleInstance* gone) { plugin.clearInstance(gone); });
    if (!instance)
        fail("the plug-in could not load its networks (from Contents/Resources of its bundle) or start OpenCL");
    return instance;
}

// Why the plug-in cannot be given this photo, found before the plug-in is
// loaded (loading its networks takes a while); empty when it can.
std::string precheck(const PhotoTarget& entry)
{
    const std::string reason = unreadableReason(entry.photo);
    if (!reason.empty())
        return "cannot read the photo: " + reason;
    if (!entry.error.empty())
        return entry.error;
    if (sameFile(entry.photo, entry.target))
        return "the result would replace the photo itself; choose another --output";
    if (!utf8ToWide(entry.photo))
        return "the path is not valid UTF-8, which the plug-in needs; rename the file";
    if (!utf8ToWide(entry.target))
        return "the output path " + entry.target + " is not valid UTF-8, which the plug-in needs; choose another "
               "--output";
    return {};
}

// The photos of the run by the file they are (whatever path names them).
std::map<FileIdentity, std::string> photosByFile(const std::vector<PhotoTarget>& plan)
{
    std::map<FileIdentity, std::string> photos;
    for (const PhotoTarget& entry : plan)
        if (const std::optional<FileIdentity> identity = identityOf(entry.photo))
            photos.emplace(*identity, entry.photo);
    return photos;
}

// Retouches one checked photo; false after printing why it failed.
bool retouch(const PluginLibrary& plugin, CorvalleInstance* instance, const PhotoTarget& entry,
             const RetouchOptions& options)
{
    const std::wstring photo = *utf8ToWide(entry.photo);
    const std::wstring target = *utf8ToWide(entry.target);
    // The progress line is one line: a line feed in the name shows as "?".
    beginProgress(controlCharactersShown(entry.photo), !options.quiet);
    int code = CORVALLE_PROCESSING_EXCEPTION;
    {
        const PluginConsoleOnStandardError console;
        code = plugin.processImageFromFile(instance, photo.c_str(), target.c_str(), options.faceSize,
                                           options.verbose ? 1u : 0u, reportProgress, options.strength, options.warmth);
    }
    endProgress();
    if (code != CORVALLE_DONE) {
        fail(entry.photo + ": " + describeResult(code));
        return false;
    }
    std::cout << "Retouched " << controlCharactersShown(entry.photo, LineFeeds::Kept) << " -> "
              << controlCharactersShown(entry.target, LineFeeds::Kept) << std::endl;
    return true;
}

// --edit: the plug-in's editor on the photo. The window's own result stays
// in the window (the interface returns only whether the user applied), so
// once applied the file is retouched again with the settings the user chose,
// by a fresh instance, exactly as without --edit.
int editThenRetouch(const PluginLibrary& plugin, const PhotoTarget& entry, RetouchOptions options)
{
    char json[256] = {};
    // The window's pixels and instance end before the retouch: a photo the
    // plain run can save must not be refused after Apply for want of the
    // memory they held.
    {
        PhotoPixels pixels;
        std::string error;
        if (!readPhotoPixels(entry.photo, pixels, error)) {
            fail(entry.photo + ": " + error);
            return exitFailure;
        }
        const Instance editing = createInstance(plugin);
        if (!editing)
            return exitFailure;
        const int code = plugin.showPluginWithImage(editing.get(), pixels.rgba.data(), pixels.width, pixels.height);
        if (code == CORVALLE_NOT_APPLIED) {
            std::cout << "The editor was closed without applying; nothing was written." << std::endl;
            return exitNotApplied;
        }
        if (code != CORVALLE_APPLIED) {
            fail(entry.photo + ": " + describeEditResult(code));
            return exitFailure;
        }
        plugin.getSettingsInJson(editing.get(), json, int32_t(sizeof(json)));
    }
    const std::optional<EditorSettings> chosen = parseEditorSettings(json);
    if (!chosen) {
        fail(std::string("the plug-in reported settings this program cannot read: ") + json);
        return exitFailure;
    }
    if (options.printSettings)
        std::cout << json << std::endl;
    options.strength = chosen->strength;
    options.warmth = chosen->warmth;
    options.faceSize = chosen->faceSize;

    const Instance retouching = createInstance(plugin);
    if (!retouching)
        return exitFailure;
    if (!retouch(plugin, retouching.get(), entry, options))
        return exitFailure;
    if (chosen->layer)
        std::cerr << "corvalle-retouch: \"Soft Light Layer\" was ticked, but a file holds only the retouched photo; "
                     "it was saved as that"
                  << std::endl;
    return 0;
}

int run(const RetouchOptions& options)
{
    if (options.edit && !displayAvailable()) {
        fail("--edit opens a window and needs a display (DISPLAY and WAYLAND_DISPLAY are not set)");
        return exitFailure;
    }
    // Several photos always go into a folder; one photo into a folder only
    // when the path says so, so a mistyped file name never becomes a folder.
    const bool outputIsFolder = !options.output.empty() &&
                                (options.photos.size() > 1 || options.output.back() == '/' || isFolder(options.output));
    if (!options.output.empty() && !outputIsFolder && fileExtension(options.output).empty()) {
        fail("--output " + options.output +
             ": a file needs an extension that names its format (.png, .jpg, .tif); end a folder with \"/\"");
        return exitUsage;
    }
    std::vector<PhotoTarget> plan = planTargets(options.photos, options.output, outputIsFolder);
    bool allDone = true;
    bool anyUsable = plan.empty(); // --print-settings alone still needs the plug-in
    const std::map<FileIdentity, std::string> photos = photosByFile(plan);
    for (PhotoTarget& entry : plan) {
        entry.error = precheck(entry);
        // A result written over another photo of the run loses that photo
        // (and, when it comes later, retouches this result instead).
        if (entry.error.empty()) {
            const std::optional<FileIdentity> target = identityOf(entry.target);
            const auto other = target ? photos.find(*target) : photos.end();
            if (other != photos.end())
                entry.error = "its result " + entry.target + " would replace " + other->second +
                              ", another photo of this run; choose another --output";
        }
        if (!entry.error.empty()) {
            fail(entry.photo + ": " + entry.error);
            allDone = false;
        }
        anyUsable = anyUsable || entry.error.empty();
    }
    if (!anyUsable)
        return exitFailure;

    const std::string pluginPath = options.plugin.empty() ? pluginBesideProgram() : options.plugin;
    std::string error;
    const std::unique_ptr<PluginLibrary> plugin = PluginLibrary::open(pluginPath, error);
    if (!plugin) {
        fail("cannot load the plug-in " + pluginPath + ": " + error +
             "\n(build it with scripts/retouch-sample, or give its path with --plugin)");
        return exitFailure;
    }
    if (plugin->getPluginVersion() != interfaceVersion) {
        fail("the plug-in " + pluginPath + " has interface version " + std::to_string(plugin->getPluginVersion()) +
             ", this program needs " + std::to_string(interfaceVersion));
        return exitFailure;
    }
    if (options.edit)
        return plan.front().error.empty() ? editThenRetouch(*plugin, plan.front(), options) : exitFailure;

    const Instance instance = createInstance(*plugin);
    if (!instance)
        return exitFailure;

    for (const PhotoTarget& entry : plan)
        if (entry.error.empty())
            allDone = retouch(*plugin, instance.get(), entry, options) && allDone;

    if (options.printSettings) {
        char json[256];
        plugin->getSettingsInJson(instance.get(), json, int32_t(sizeof(json)));
        std::cout << json << std::endl;
    }
    return allDone ? 0 : exitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    const ParsedOptions parsed = parseRetouchOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        fail(parsed.error);
        std::cerr << "Try 'corvalle-retouch --help'.\n";
        return exitUsage;
    }
    if (parsed.options.help) {
        std::cout << retouchUsage();
        return 0;
    }
    return run(parsed.options);
}
