// Command line of corvalle-retouch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RetouchOptions {
    float strength = 1.0f;
    float warmth = 0.0f;
    // Face-size class (the engine's resolution choice): 0 automatic, 1..3 fixed.
    int32_t faceSize = 0;
    // Empty: the folder "Retouched" beside each photo.
    std::string output;
    // Empty: the bundle beside the program.
    std::string plugin;
    bool printSettings = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    // --edit: the plug-in's editor on the one photo; what the user applies
    // there is retouched and saved.
    bool edit = false;
    // -s, -w or -f was given (the editor takes them from the user instead).
    bool settingsGiven = false;
    std::vector<std::string> photos;
};

struct ParsedOptions {
    RetouchOptions options;
    // Empty when the command line is usable.
    std::string error;
};

ParsedOptions parseRetouchOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string retouchUsage();
