// The desktop's file choosers, used by the editor's open and save actions.
//
// Both run a modal GTK 3 dialog on the calling thread (the window's) and
// return when the user has chosen or cancelled. Without a display they show
// nothing and return no file. Tests replace them with functions of their own
// (setFileChoosers), so no dialog ever waits for a person there.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The open dialog with several files selectable and one filter named
// `filterName` over `extensions` ("bmp,png,tif,jpg,jpeg,tiff", matched in any
// letter case). The chosen paths; empty when cancelled, failed or without a
// display.
std::vector<std::string> SelectImageFileMultiple(const std::string& filterName, const std::string& extensions);

// The save dialog, opened in `folder` with `suggestedName` filled in; it asks
// before an existing file is replaced. The chosen path, or empty when
// cancelled, failed or without a display.
std::string SelectSaveImageFile(const std::string& folder, const std::string& suggestedName);

using OpenFileChooser = std::function<std::vector<std::string>(const std::string& filterName,
                                                               const std::string& extensions)>;
using SaveFileChooser = std::function<std::string(const std::string& folder, const std::string& suggestedName)>;

// Replaces the two choosers for the whole process (tests); an empty function
// puts the desktop's dialog back. Not to be called while a chooser runs.
void setFileChoosers(OpenFileChooser open, SaveFileChooser save);
