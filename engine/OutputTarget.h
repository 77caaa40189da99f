// Where a retouched photo is written: the exported file processing, the
// editor's " Save " and the image list all follow one rule, decided from the
// input and output paths alone (no file system access), so it can be checked
// on its own; ensureFolder makes the one folder the rule may need.
//
// - Output path empty: the folder "Retouched" beside the input, and the
//   input's stem + "_retouched" + its extension: /photos/a.jpg gives
//   /photos/Retouched/a_retouched.jpg.
// - Output path with a "." anywhere (also "/a.b/c"): the target file; its
//   folder part is the output folder.
// - Otherwise the whole output path is a folder and there is no target file.
//
// Folder part: the text before the last "/"; file name: the text after it.
// "\" is part of a name on this platform, not a separator. A path without
// "/" is a bare file name in the current folder ("."), never in the
// filesystem root.
#pragma once

#include <string>

struct OutputTarget {
    // Folder to make when it does not exist; empty: nothing to make.
    std::string folder;
    // Target file; empty when the output path names a folder only.
    std::string file;
    // The folder is the "Retouched" folder beside the input (its own failure
    // message applies).
    bool besideInput = false;
};

std::string pathFolderPart(const std::string& path);
std::string pathFileName(const std::string& path);

OutputTarget outputTargetFor(const std::string& inputPath, const std::string& outputPath);

enum class FolderState { Existed, Created, Failed };

// Makes `folder` (one level, mode 0777 so the umask decides) unless it
// exists; a folder made meanwhile by somebody else counts as existing, a
// file in its place does not. On failure `why` (when given) tells why, in
// words for the user.
FolderState ensureFolder(const std::string& folder, std::string* why = nullptr);
