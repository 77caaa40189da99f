#include "tests/support/icc_profiles.h"

#include <lcms2.h>

namespace testing_support {
namespace {

std::vector<unsigned char> profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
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

} // namespace testing_support
