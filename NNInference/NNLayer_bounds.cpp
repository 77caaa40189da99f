// NNLayer: the sizes a layer's kernels can be given without reading or
// writing outside their buffers. On the CPU device the kernels run inside
// the host process, so a size a kernel would overrun is refused here, at
// shape inference, before any buffer exists.
#include "NNInference/NNLayer.h"

#include "NNInference/NNImage.h"

#include <initializer_list>
#include <limits>

namespace {

// True when `available` elements hold the product of `factors`; a negative
// factor or an overflowing product never fits.
bool holds(size_t available, std::initializer_list<int64_t> factors)
{
    int64_t product = 1;
    for (int64_t factor : factors) {
        if (factor < 0 || __builtin_mul_overflow(product, factor, &product))
            return false;
    }
    return uint64_t(product) <= available;
}

std::string text(int64_t value)
{
    return std::to_string(value);
}

// True when the taps of a filter side of `filter`, `dilation` apart, seen
// from any source position of a side of `source` pixels (the stride's offset
// included), stay within the int range of the kernels' arithmetic.
bool reachFits(int32_t filter, int32_t dilation, int32_t source, int32_t stride)
{
    const int64_t reach = int64_t(filter / 2) * dilation;
    return reach + source + stride <= std::numeric_limits<int32_t>::max();
}

} // namespace

bool NNLayer::checkKernelBounds(const NNImage* const (&in)[10], int index) const
{
    if (strides < 1)
        return refuse(index, "stride " + text(strides) + " below 1");
    if (dilationRate < 1)
        return refuse(index, "dilation " + text(dilationRate) + " below 1");

    // Kernels of two-input ops read inputs 2 and 3 at the output's
    // coordinates and pixel pitch.
    const bool readsSecondInput =
        operation == op_add || operation == op_subt || operation == op_mult || operation == op_Mix2;
    if (readsSecondInput || operation == op_conc) {
        if (!in[1])
            return refuse(index, "second input not connected");
        for (int slot : {1, 2}) {
            if (in[slot] && in[0] && (in[slot]->width != in[0]->width || in[slot]->height != in[0]->height))
                return refuse(index, "input " + text(slot + 1) + " is " + text(in[slot]->width) + " x " +
                                         text(in[slot]->height) + ", input 1 is " + text(in[0]->width) + " x " +
                                         text(in[0]->height));
        }
    }

    const bool convolution = operation == op_co2d || operation == op_depw || operation == op_sepa;
    if (convolution && (filterWidth < 1 || filterHeight < 1))
        return refuse(index, "filter size " + text(filterWidth) + " x " + text(filterHeight) + " below 1");
    // The convolution kernel finds a tap's source pixel as the pixel's source
    // position plus half the filter times the dilation, in int: beyond that
    // range the taps wrap around to addresses outside the input. (The
    // depth-wise and separable kernels take no dilation.)
    if (operation == op_co2d && !(reachFits(filterWidth, dilationRate, sourceWidth, strides) &&
                        reachFits(filterHeight, dilationRate, sourceHeight, strides)))
        return refuse(index, "dilation " + text(dilationRate) + " of a " + text(filterWidth) + " x " +
                                 text(filterHeight) + " filter over " + text(sourceWidth) + " x " +
                                 text(sourceHeight) + " pixels reaches beyond the kernels' int offsets");

    switch (operation) {
    case op_co2d:
        if (!holds(weights.size(), {filterWidth, filterHeight, inputChannels, outputChannels}))
            return refuse(index, text(int64_t(weights.size())) + " weights for a " + text(filterWidth) + " x " +
                                     text(filterHeight) + " filter from " + text(inputChannels) + " to " +
                                     text(outputChannels) + " channels");
        if (!holds(biases.size(), {outputChannels}))
            return refuse(index, text(int64_t(biases.size())) + " biases for " + text(outputChannels) + " channels");
        break;
    case op_depw:
        if (!holds(weights.size(), {filterWidth, filterHeight, outputChannels}))
            return refuse(index, text(int64_t(weights.size())) + " weights for a " + text(filterWidth) + " x " +
                                     text(filterHeight) + " filter over " + text(outputChannels) + " channels");
        if (!holds(biases.size(), {outputChannels}))
            return refuse(index, text(int64_t(biases.size())) + " biases for " + text(outputChannels) + " channels");
        break;
    case op_sepa:
        if (inputChannels % 4 != 0 && inputChannels > 1024)
            return refuse(index, text(inputChannels) + " input channels: at most 1024 unless a multiple of 4");
        if (!holds(weights.size(), {filterWidth, filterHeight, inputChannels}))
            return refuse(index, text(int64_t(weights.size())) + " depth-wise weights for a " + text(filterWidth) +
                                     " x " + text(filterHeight) + " filter over " + text(inputChannels) + " channels");
        if (!holds(pointwiseWeights.size(), {inputChannels, outputChannels}))
            return refuse(index, text(int64_t(pointwiseWeights.size())) + " point-wise weights from " +
                                     text(inputChannels) + " to " + text(outputChannels) + " channels");
        if (!holds(biases.size(), {outputChannels}))
            return refuse(index, text(int64_t(biases.size())) + " biases for " + text(outputChannels) + " channels");
        break;
    case op_maxp:
        // The kernel reads a 2 x 2 block at a row pitch of twice the width.
        if (strides != 2)
            return refuse(index, "max pooling with stride " + text(strides) + " (only 2 is supported)");
        break;
    case op_add:
    case op_subt:
        if (in[1]->channels < outputChannels)
            return refuse(index, "input 2 has " + text(in[1]->channels) + " channels, the kernel reads " +
                                     text(outputChannels));
        // Input 2 is read at input 1's pixel pitch: wider pixels would be
        // read across their neighbours.
        if (in[1]->channels > outputChannels)
            return refuse(index, "input 2 has " + text(in[1]->channels) + " channels, input 1 has " +
                                     text(outputChannels));
        break;
    case op_mult:
        if (in[1]->channels < 1)
            return refuse(index, "input 2 has no channels");
        break;
    case op_Mix2:
        // The kernel steps through both inputs and the output three floats a
        // pixel: a wider image would be read and written across its pixels.
        if (in[0] && in[0]->channels != 3)
            return refuse(index, "input 1 has " + text(in[0]->channels) + " channels, the kernel reads 3");
        if (in[1]->channels != 3)
            return refuse(index, "input 2 has " + text(in[1]->channels) + " channels, the kernel reads 3");
        break;
    case op_spli:
        if (splitStartChannel < 0 || outputChannels < 1 || int64_t(splitStartChannel) + outputChannels > inputChannels)
            return refuse(index, "channels " + text(splitStartChannel) + " to " +
                                     text(int64_t(splitStartChannel) + outputChannels) + " of an input with " +
                                     text(inputChannels) + " channels");
        break;
    case op_grpn:
        if (groups < 1)
            return refuse(index, text(groups) + " groups");
        if (int64_t(weights.size()) != inputChannels || outputChannels != inputChannels ||
            int64_t(biases.size()) != inputChannels)
            return refuse(index, text(int64_t(weights.size())) + " scales and " + text(int64_t(biases.size())) +
                                     " offsets for an input with " + text(inputChannels) + " channels");
        if (inputChannels % groups != 0)
            return refuse(index, text(inputChannels) + " channels do not divide into " + text(groups) + " groups");
        break;
    case op_Bila:
    case op_Satu:
        if (inputChannels < 3)
            return refuse(index, "input has " + text(inputChannels) + " channels, the kernel reads 3");
        break;
    case op_SBlu:
        // The bilateral and YUV modes read three channels per pixel.
        if ((intArgument == 1 || intArgument == 3) && inputChannels < 3)
            return refuse(index, "input has " + text(inputChannels) + " channels, blur mode " + text(intArgument) +
                                     " reads 3");
        break;
    case op_ideM:
    case op_AXB:
        // No shape rule gives these an output; their kernels write every
        // input channel.
        if (outputChannels < inputChannels)
            return refuse(index, "output has " + text(outputChannels) + " channels, the kernel writes " +
                                     text(inputChannels));
        break;
    default:
        break;
    }
    return true;
}
