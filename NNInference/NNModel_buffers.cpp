// NNModel: which layers share a device buffer, and the buffers themselves.
//
// Walking the layers in run order, each output either goes into its own
// input's buffer (an in-place layer that is the last reader of that input),
// into the first earlier buffer whose outputs nobody needs any more, or into
// a new buffer. Use counts live on the layer owning a buffer (the root of a
// chain of sharing links); an output layer keeps one use for ever, so its
// buffer is never handed on.
#include "NNInference/NNModel.h"

#include "utils/debug_log.h"

#include <algorithm>

int NNModel::rootOf(int index) const
{
    // Links always point to earlier layers, so the walk ends.
    while (index >= 0 && layers[size_t(index)]->colocationIndex >= 0)
        index = layers[size_t(index)]->colocationIndex;
    return index;
}

bool NNModel::manageColocations()
{
    const int count = int(std::min(layers.size(), images.size()));
    for (int32_t output : outputLayers) {
        if (output < 0 || output >= count)
            continue; // refused when the file was read
        ++layers[size_t(output)]->consumerCount;
        layers[size_t(output)]->isOutput = true;
    }

    auto isFree = [this](int c) {
        for (int k = c; k >= 0; k = layers[size_t(k)]->colocationIndex)
            if (layers[size_t(k)]->consumerCount > layers[size_t(k)]->consumedCount)
                return false;
        return true;
    };

    for (int i = 0; i < count; ++i) {
        NNLayer& layer = *layers[size_t(i)];
        NNImage& image = *images[size_t(i)];
        const uint32_t imageSize = uint32_t(image.size());
        const int first = layer.inputs[0];

        int target = -1;
        if (first >= 0 && layer.inPlace &&
            layers[size_t(first)]->consumedCount == layers[size_t(first)]->consumerCount - 1) {
            target = rootOf(first);
        } else {
            // A layer that cannot compute in place never writes over the
            // buffer it reads.
            const int excluded = (!layer.inPlace && first >= 0) ? rootOf(first) : -1;
            for (int c = 0; c < i && target < 0; ++c) {
                const NNLayer& candidate = *layers[size_t(c)];
                if (candidate.consumerCount == candidate.consumedCount && isFree(c) && c != excluded)
                    target = c;
            }
        }

        if (target >= 0) {
            layers[size_t(target)]->consumerCount += layer.consumerCount;
            image.ownsBuffer = false;
            layer.colocationIndex = target;
            int root = target;
            for (int k = target; k >= 0; k = layers[size_t(k)]->colocationIndex) {
                images[size_t(k)]->elementCount = std::max(images[size_t(k)]->elementCount, imageSize);
                root = k;
            }
            debugLine("Coloc:layer " + std::to_string(i) + ", image index " + std::to_string(target) +
                      ", buffer size " + std::to_string(images[size_t(target)]->elementCount) +
                      ", current image size " + std::to_string(imageSize) + " steal from " + std::to_string(root));
        } else {
            image.elementCount = imageSize;
            image.ownsBuffer = true;
            debugLine("Alloc:layer " + std::to_string(i) + ", image index -1, current image size " +
                      std::to_string(imageSize));
        }

        for (int32_t source : layer.inputs)
            if (source >= 0)
                ++layers[size_t(rootOf(source))]->consumedCount;
    }
    return true;
}

bool NNModel::createImageBuffers(cl_context context)
{
    bool allCreated = true;
    for (size_t k = 0; k < images.size(); ++k) {
        NNImage& image = *images[k];
        image.logFileName = logFileName;
        const int32_t shared = k < layers.size() ? layers[k]->colocationIndex : -1;
        if (!image.ownsBuffer) {
            image.buffer = shared >= 0 ? images[size_t(shared)]->buffer : nullptr;
        } else if (context && !image.buffer) {
            debugLine("Allocating CL:layer " + std::to_string(k) + ", image index " + std::to_string(shared) +
                      ", allocated size " + std::to_string(image.elementCount) + ", current image size " +
                      std::to_string(image.size()));
            if (!image.createBuffer(context, image.elementCount))
                allCreated = false;
        }
    }
    return allCreated;
}

void NNModel::planFromScratch()
{
    for (const std::unique_ptr<NNLayer>& layer : layers) {
        layer->consumerCount = 0;
        layer->consumedCount = 0;
        layer->colocationIndex = -1;
        layer->isOutput = false;
    }
    for (const std::unique_ptr<NNLayer>& layer : layers)
        for (int32_t source : layer->inputs)
            if (source >= 0 && size_t(source) < layers.size())
                ++layers[size_t(source)]->consumerCount;
    for (const std::unique_ptr<NNImage>& image : images) {
        image->ownsBuffer = false;
        image->elementCount = 0;
    }
    manageColocations();
}

bool NNModel::replanBuffers()
{
    struct Placement {
        int32_t link;
        bool owns;
        uint32_t count;
        bool operator==(const Placement& other) const
        {
            return link == other.link && owns == other.owns && count == other.count;
        }
    };
    const size_t count = std::min(layers.size(), images.size());
    auto placements = [&] {
        std::vector<Placement> all;
        for (size_t i = 0; i < count; ++i)
            all.push_back({layers[i]->colocationIndex, images[i]->ownsBuffer, images[i]->elementCount});
        return all;
    };
    const std::vector<Placement> old = placements();
    planFromScratch();
    if (placements() == old)
        return true; // the buffers and what they hold serve the new plan
    // The old owners release their buffers.
    for (size_t i = 0; i < count; ++i) {
        images[i]->ownsBuffer = old[i].owns;
        images[i]->elementCount = old[i].count;
    }

    // The new buffers go to the context the old ones were made in.
    cl_context context = nullptr;
    for (const std::unique_ptr<NNImage>& image : images) {
        if (image->ownsBuffer && image->buffer &&
            clGetMemObjectInfo(image->buffer, CL_MEM_CONTEXT, sizeof context, &context, nullptr) == CL_SUCCESS)
            break;
        context = nullptr;
    }
    std::vector<std::unique_ptr<NNImage>> fresh;
    fresh.reserve(images.size());
    for (const std::unique_ptr<NNImage>& image : images)
        fresh.push_back(std::make_unique<NNImage>(image->width, image->height, image->channels, false, &bufferCount));
    freeImages();
    images = std::move(fresh);
    planFromScratch();
    sizesCalculated = context && createImageBuffers(context);
    // Every output went with the old buffers.
    for (const std::unique_ptr<NNLayer>& layer : layers)
        layer->cacheValid = false;
    return sizesCalculated;
}
