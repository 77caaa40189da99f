// OwnedImage: an image_template whose samples this scope allocated and must
// release on every way out, exceptions included. The record itself stays a
// plain view that can be handed to the resampling helpers.
#pragma once

#include "NNInference/image_template.h"

#include <utility>

template <typename T>
class OwnedImage {
public:
    OwnedImage() = default;
    // Takes over a record whose samples were allocated for the caller
    // (imageArrNonDestructiveUpsample's result).
    explicit OwnedImage(image_template<T> adopted) : image_(adopted) {}
    ~OwnedImage() { image_.release(); }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    OwnedImage(OwnedImage&& other) noexcept : image_(other.image_) { other.image_ = image_template<T>(); }
    OwnedImage& operator=(OwnedImage&& other) noexcept
    {
        if (this != &other) {
            image_.release();
            image_ = other.image_;
            other.image_ = image_template<T>();
        }
        return *this;
    }

    image_template<T>& get() { return image_; }
    const image_template<T>& get() const { return image_; }
    T* data() const { return image_.data; }
    bool empty() const { return image_.empty(); }
    void release() { image_.release(); }
    // Releases what it held and takes over `image`.
    void adopt(image_template<T> image)
    {
        image_.release();
        image_ = image;
    }

private:
    image_template<T> image_;
};
