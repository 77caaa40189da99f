// One entry of the editor's image list: a file waiting to be processed, with
// its thumbnail texture.
#pragma once

#include <string>

struct BatchImage {
    // Full path of the image file; unique in the list.
    std::string path;
    // What follows the last "/" or "\\" of `path`.
    std::string name;
    // Thumbnail texture id; null until the loader has made it. Whoever removes
    // the entry releases it through the texture store.
    void* texture = nullptr;
    int thumbWidth = 0;
    int thumbHeight = 0;
    // 0 not processed, 3 shown as "Already exists", 4 shown as "Completed".
    int state = 0;
};
