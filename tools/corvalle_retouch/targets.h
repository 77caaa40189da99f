// Where corvalle-retouch writes each photo's result. The front end decides
// every target file itself, so it can say where each result went and refuse
// a target that would overwrite another result.
#pragma once

#include <string>
#include <vector>

struct PhotoTarget {
    std::string photo;
    std::string target;
    // Why this photo cannot be processed; empty when it can.
    std::string error;
};

// The extension of a path's file name ("" when it has none).
std::string fileExtension(const std::string& path);

// With no output: <photo's folder>/Retouched/<stem>_retouched<ext>.
// With an output folder: <folder>/<stem>_retouched<ext>.
// With an output file (one photo): that file.
std::vector<PhotoTarget> planTargets(const std::vector<std::string>& photos, const std::string& output,
                                     bool outputIsFolder);
