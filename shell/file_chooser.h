// The desktop's file choosers, used by the editor's open and save actions.
#pragma once

#include <string>
#include <vector>

// The open dialog with several files selectable and one filter named
// `filterName` over `extensions` ("bmp,png,tif,jpg,jpeg,tiff"). The chosen
// paths in UTF-8; empty when cancelled, failed or without a display.
std::vector<std::string> SelectImageFileMultiple(const std::string& filterName, const std::string& extensions);
