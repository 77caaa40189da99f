// Steps of the image list that its source files share; not part of the
// engine's interface.
#pragma once

#include "engine/BatchImage.h"

#include <cstddef>
#include <string>
#include <vector>

class PhotoEngine;

// Whether `path` is among `paths` (the unreadable files, the paths a run
// has tried).
bool listsPath(const std::vector<std::string>& paths, const std::string& path);

// The entry of `path` (paths are unique in the list), or null; call holding
// the list's lock.
BatchImage* findEntry(std::vector<BatchImage>& entries, const std::string& path);

// Characters of a photo's name in the progress window's line: the window is
// as wide as its text, and a long name spread it past the editor's edge.
constexpr size_t kStatusNameCharacters = 40;

// The steps below run on the window's thread.

// The window's part of the image list in one frame: the status line of a run,
// opening the photo the run asks for, finishing a run whose thread has ended,
// dropping files the loader could not read, thumbnails for a new window.
void runImageListFrame(PhotoEngine& engine);

// The window's part of a standalone save: a save asked for while the photo's
// prediction ran starts once it has ended; a finished save says where it went.
void runStandaloneSaveFrame(PhotoEngine& engine);

// A save asked for (running, or waiting for the photo's prediction) is
// finished before the window ends; its outcome is written to the console.
void finishSaveBeforeWindowEnds(PhotoEngine& engine);
