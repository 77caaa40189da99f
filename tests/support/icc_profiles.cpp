#include "tests/support/icc_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdint>

namespace testing_support {
namespace {

std::vector<unsigned char> profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    // lcms stamps the header with the current second (bytes 24..35), so two
    // profiles made a second apart differed and a test comparing a saved
    // profile with one made again failed now and then: a fixed time instead
    // (the profile carries no ID that covers it).
    const unsigned char created[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (bytes.size() >= 36)
        std::copy(created, created + 12, bytes.begin() + 24);
    return bytes;
}

void putBigEndian32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void putSignature(std::vector<unsigned char>& bytes, size_t at, const char (&signature)[5])
{
    std::copy(signature, signature + 4, bytes.begin() + std::ptrdiff_t(at));
}

} // namespace

std::vector<unsigned char> srgbProfileBytes()
{
    return profileBytes(cmsCreate_sRGBProfile());
}

std::vector<unsigned char> srgbProfileBytesDescribedAs(const std::string& description)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return profileBytes(profile);
}

std::vector<unsigned char> greyProfileBytes()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return profileBytes(profile);
}

std::vector<unsigned char> srgbProfileBytesOfSize(size_t size)
{
    std::vector<unsigned char> bytes = srgbProfileBytes();
    bytes.resize(std::max(size, bytes.size()), 0);
    putBigEndian32(bytes, 0, uint32_t(bytes.size()));
    return bytes;
}

std::vector<unsigned char> damagedSrgbProfileBytes(IccDamage damage)
{
    std::vector<unsigned char> bytes = srgbProfileBytes();
    switch (damage) {
    case IccDamage::Padded:
        bytes.resize(bytes.size() + 100, 0);
        break;
    case IccDamage::Truncated:
        bytes.resize(bytes.size() / 2);
        break;
    case IccDamage::IntentNine:
        putBigEndian32(bytes, 64, 9);
        break;
    case IccDamage::DeviceLinkClass:
        putSignature(bytes, 12, "link");
        break;
    case IccDamage::AbstractClass:
        putSignature(bytes, 12, "abst");
        break;
    case IccDamage::NamedColourClass:
        putSignature(bytes, 12, "nmcl");
        break;
    case IccDamage::RgbConnection:
        putSignature(bytes, 20, "RGB ");
        break;
    case IccDamage::TagPastTheEnd:
        // The first tag's offset, in the table after the header and count.
        putBigEndian32(bytes, 128 + 4 + 4, uint32_t(bytes.size() + 4));
        break;
    case IccDamage::TooShort:
        bytes.resize(100);
        putBigEndian32(bytes, 0, 100);
        break;
    case IccDamage::IlluminantOffD50:
        // The X of the illuminant, an s15.16 number: 0.9642 becomes 0.9646.
        putBigEndian32(bytes, 68, 0xF6D5 + 0x1A);
        break;
    }
    return bytes;
}

} // namespace testing_support
