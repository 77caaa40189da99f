#include "engine/RetouchableSize.h"

bool isRetouchableSize(int64_t width, int64_t height)
{
    return width > kLargestTooSmallSide || height > kLargestTooSmallSide;
}

std::string photoTooSmallReason(int64_t width, int64_t height, const std::string& what)
{
    if (isRetouchableSize(width, height))
        return "";
    const std::string side = std::to_string(kLargestTooSmallSide);
    return what + " is too small: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; it needs more than " + side + " pixels on at least one side";
}
