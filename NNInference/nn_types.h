// Small types shared by the network, its layers and its runtime.
//
// Naming: op codes are `op_` followed by the four characters of the file's
// code (blanks and '+' dropped: "add " is op_add, "AX+B" op_AXB), launch
// shapes `dims` followed by what one work item covers.
#pragma once

#include <cstdint>
#include <string>

// Four characters held as one 32-bit value: the file's bytes in reading order,
// so "co2d" in a file is 'c','o','2','d' and compares equal to fourCC("co2d").
// (A multi-character literal such as 'co2d' has the opposite byte order.)
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// The four characters of a code, for messages.
std::string fourCCText(uint32_t code);

// A layer's operation.
enum operationEnum : uint32_t {
    op_none = fourCC("none"),
    op_inpu = fourCC("inpu"),
    op_zero = fourCC("zero"),
    op_add = fourCC("add "),
    op_subt = fourCC("subt"),
    op_mult = fourCC("mult"),
    op_inve = fourCC("inve"),
    op_elu = fourCC("elu "),
    op_relu = fourCC("relu"),
    op_lre1 = fourCC("lre1"),
    op_lre3 = fourCC("lre3"),
    op_mre1 = fourCC("mre1"),
    op_Clip = fourCC("Clip"),
    op_co2d = fourCC("co2d"),
    op_depw = fourCC("depw"),
    op_sepa = fourCC("sepa"),
    op_maxp = fourCC("maxp"),
    op_avg2 = fourCC("avg2"),
    op_gavg = fourCC("gavg"),
    op_gmax = fourCC("gmax"),
    op_ups2 = fourCC("ups2"),
    op_upsb = fourCC("upsb"),
    op_conc = fourCC("conc"),
    op_spli = fourCC("spli"),
    op_Tile = fourCC("Tile"),
    op_Resh = fourCC("Resh"),
    op_dens = fourCC("dens"),
    op_grpn = fourCC("grpn"),
    op_Mix2 = fourCC("Mix2"),
    op_AXB = fourCC("AX+B"),
    op_Satu = fourCC("Satu"),
    op_IIRH = fourCC("IIRH"),
    op_IIRV = fourCC("IIRV"),
    op_IIRB = fourCC("IIRB"),
    op_SBlu = fourCC("SBlu"),
    op_ideM = fourCC("ideM"),
    op_Bila = fourCC("Bila"),
};

// How a layer's main kernel is launched: what one work item covers.
enum kernelDimensionsEnum : int32_t {
    dimsOneItem = 0,     // a single work item
    dimsPerColumn = 1,   // global size: output width
    dimsPerPixel = 2,    // output width x height
    dimsPerElement = 3,  // output width x height x output channels
    dimsPerChannel = 4,  // output channels
    dimsPerRow = 5,      // output height
    dimsFlat = -1,       // every element in one dimension
    dimsNotSet = -2,
};

// The size of one network input.
struct image_sizes {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
};

inline bool operator==(const image_sizes& a, const image_sizes& b)
{
    return a.width == b.width && a.height == b.height && a.channels == b.channels;
}
inline bool operator!=(const image_sizes& a, const image_sizes& b)
{
    return !(a == b);
}

// The shape of a record that has width, height and channels (an image
// record, a network image).
template <typename Image>
image_sizes sizesOf(const Image& image)
{
    return image_sizes{image.width, image.height, image.channels};
}

// "W x H x C", for messages.
std::string shapeText(const image_sizes& sizes);
