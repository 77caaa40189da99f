/*
 * Parses the retouch program's command line into RetouchOptions and holds its help text.
 * parseRetouchOptions walks the arguments once. Plain words and everything after "--" are photos,
 * and flags are set through setFlag. Value options are looked up in a table whose entries carry
 * their long name, their range message and a store function that both parses and range-checks. The
 * first bad argument stops parsing with an error. After the loop, cross-checks reject --edit
 * without exactly one photo or together with -s, -w or -f, and reject a run with neither photos
 * nor --print-settings.
 */
#include "tools/corvalle_retouch/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Accepts only text that strtof consumes entirely, with no range error, that is finite and within
// [low, high]; "1.5x" stops at x and fails, and value is left unchanged on any failure.
bool parseFloatIn(const std::string& text, float low, float high, float& value)
{
    // An empty text would pass the end check, since strtof leaves end at the terminator, and would
    // read as 0.
    if (text.empty())
        return false;
    // errno is cleared first because strtof sets it on a range error but never resets it.
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Reads a base-10 integer in [low, high]: "2.0" fails at the dot and "07" reads as 7. The range is
// checked on the long before narrowing to int32_t.
bool parseIntIn(const std::string& text, long low, long high, int32_t& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = int32_t(parsed);
    return true;
}

// An option that takes a value: its long name, and how the value is stored
// (false: the value is out of range, with the message to give).
struct ValueOption {
    std::string longName;
    std::string valueError;
    // Writes the value into the options and returns whether it was acceptable; the -o and -p
    // stores assign even an empty value before refusing it.
    std::function<bool(RetouchOptions&, const std::string&)> store;
};

const std::map<std::string, ValueOption>& valueOptions()
{
    static const std::map<std::string, ValueOption> options = {
        {"-s", {"--strength", "the strength must be a number from 0 to 2",
                [](RetouchOptions& o, const std::string& v) { return parseFloatIn(v, 0.0f, 2.0f, o.strength); }}},
        {"-w", {"--warmth", "the warmth must be a number from 0 to 0.5",
                [](RetouchOptions& o, const std::string& v) { return parseFloatIn(v, 0.0f, 0.5f, o.warmth); }}},
        {"-f", {"--face-size", "the face size must be 0 (automatic), 1, 2 or 3",
                [](RetouchOptions& o, const std::string& v) { return parseIntIn(v, 0, 3, o.faceSize); }}},
        {"-o", {"--output", "the output path must not be empty",
                [](RetouchOptions& o, const std::string& v) { o.output = v; return !v.empty(); }}},
        {"-p", {"--plugin", "the plug-in path must not be empty",
                [](RetouchOptions& o, const std::string& v) { o.plugin = v; return !v.empty(); }}},
    };
    return options;
}

const ValueOption* findValueOption(const std::string& name)
{
    // Scans the entries and matches either the short key or the long name, so "-s" and
    // "--strength" find the same entry.
    for (const auto& [shortName, option] : valueOptions())
        if (name == shortName || name == option.longName)
            return &option;
    return nullptr;
}

bool setFlag(RetouchOptions& options, const std::string& name)
{
    // Flags take no value: "--help=x" is not a flag here and falls through to the value options,
    // where it is reported as unknown.
    if (name == "-h" || name == "--help")
        options.help = true;
    else if (name == "-q" || name == "--quiet")
        options.quiet = true;
    else if (name == "-v" || name == "--verbose")
        options.verbose = true;
    else if (name == "--print-settings")
        options.printSettings = true;
    else if (name == "--edit")
        options.edit = true;
    else
        return false;
    return true;
}

} // namespace

ParsedOptions parseRetouchOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    RetouchOptions& options = parsed.options;
    bool onlyPhotos = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Anything not starting with '-', including a lone "-", is a photo.
        if (onlyPhotos || argument.size() < 2 || argument[0] != '-') {
            options.photos.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPhotos = true;
            continue;
        }
        if (setFlag(options, argument))
            continue;

        // "--name=value", "--name value" or "-x value".
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        const size_t equals = argument.find('=');
        // Only long names split at '='; "-s=1" stays whole and is reported as unknown option -s=1.
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        const ValueOption* option = findValueOption(name);
        if (!option) {
            parsed.error = "unknown option " + name;
            return parsed;
        }
        if (!hasValue) {
            // Otherwise the value is the next argument, taken even when it starts with '-': "-o
            // -q" sets the output to "-q".
            if (i + 1 == arguments.size()) {
                parsed.error = option->longName + " needs a value";
                return parsed;
            }
            value = arguments[++i];
        }
        // The message names the long option and the text given, for example "... (--strength 3)".
        if (!option->store(options, value)) {
            parsed.error = option->valueError + " (" + option->longName + " " + value + ")";
            return parsed;
        }
        // Any of the three engine settings counts, even when set to its default, so "--edit -s 1"
        // is still refused.
        if (option->longName == "--strength" || option->longName == "--warmth" || option->longName == "--face-size")
            options.settingsGiven = true;
    }
    // With help the cross-checks are skipped, so "--help --edit" shows the help instead of an
    // error.
    if (options.help)
        return parsed;
    // Only the first matching error is reported; the photo list may be empty only when
    // --print-settings asks for the settings alone.
    if (options.edit && options.photos.size() != 1)
        parsed.error = "--edit takes exactly one photo";
    else if (options.edit && options.settingsGiven)
        parsed.error = "--edit takes the strength, warmth and face size from the editor; leave out -s, -w and -f";
    else if (options.photos.empty() && !options.printSettings)
        parsed.error = "no photo given";
    return parsed;
}

std::string retouchUsage()
{
    // The ranges here repeat those in the option table, and the exit statuses repeat the program's
    // exit constants; changing one side alone makes the help wrong.
    return "Usage: corvalle-retouch [options] PHOTO...\n"
           "       corvalle-retouch --edit [options] PHOTO\n"
           "\n"
           "Retouches portrait photos with the Corvalle Mirevo engine. Each result is\n"
           "written as NAME_retouched.EXT into the folder \"Retouched\" beside the photo,\n"
           "unless --output says otherwise.\n"
           "\n"
           "With --edit the photo opens in the plug-in's editor window first (it needs a\n"
           "display). Set the strength (\"Blend\"), the warmth and the face size there,\n"
           "compare with Space or \"Original\", then Apply (or press Enter): the photo is\n"
           "retouched with those settings and saved as above. Cancel or closing the\n"
           "window writes nothing. The mask painted with the brush and the eraser is\n"
           "not carried over: the plug-in's interface hands back only the settings, so\n"
           "the saved photo has the effect everywhere. \"Soft Light Layer\" has no\n"
           "effect here either: a file holds only the retouched photo.\n"
           "\n"
           "Options:\n"
           "  -s, --strength VALUE   strength of the retouch, 0 to 2 (default 1)\n"
           "  -w, --warmth VALUE     warmth, 0 to 0.5 (default 0)\n"
           "  -f, --face-size CLASS  size of the faces, which sets how much the photo is\n"
           "                         scaled for the network: 0 automatic (default),\n"
           "                         1 close-up, 2 half-length, 3 full-length\n"
           "  -o, --output PATH      output file for one photo, or output folder (an\n"
           "                         existing folder, a path ending in \"/\", or any path\n"
           "                         when several photos are given); a file's extension\n"
           "                         chooses its format (.png, .jpg, .tif, ...)\n"
           "  -p, --plugin PATH      the Corvalle.so to load (default: the bundle\n"
           "                         Corvalle.plugin beside this program)\n"
           "      --edit             open the editor on the photo first (see above);\n"
           "                         -s, -w and -f are chosen in the editor instead\n"
           "      --print-settings   print the settings as JSON at the end\n"
           "  -q, --quiet            no progress bar\n"
           "  -v, --verbose          print each photo's file and size before it is saved\n"
           "  -h, --help             show this help\n"
           "\n"
           "Exit status: 0 when every photo was retouched, 1 when any photo or the\n"
           "plug-in failed, 2 for a wrong command line, 3 when the editor of --edit\n"
           "was closed without applying.\n";
}
