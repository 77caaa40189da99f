/*
 * Helpers that the host-driven tests share. Flat documents start from the patterned document with
 * every sample overwritten. Pixel comparison checks raw bytes and walks the samples only on a
 * mismatch, to name the first difference. After a run, the host's counters show whether anything
 * was left held, and its parameter bytes are read back as FilterParameters. Failures go to gtest:
 * samePixels returns false, and the other helpers record the failure and return something usable.
 */
#include "tests/filter/host_checks.h"

#include "tools/filter_host/host_descriptors.h"

#include <cstring>

namespace filter_test {

using filter_host::ColourMode;
using filter_host::Plane;
using filter_host::TestDocument;

TestDocument flatDocument(int depth, double sample, ColourMode mode)
{
    // The patterned document supplies only the plane sizes, depth and mode; every sample is
    // overwritten below, so the pattern never shows.
    TestDocument document = filter_host::patternedDocument(documentWidth, documentHeight, depth, mode);
    for (Plane& plane : document.colour)
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width; ++x)
                plane.setSample(x, y, sample);
    return document;
}

bool samePixels(const TestDocument& a, const TestDocument& b, std::string& where)
{
    // If the byte vectors differ but no sample within p's width and height does, the mismatch is
    // reported as one of size.
    auto samePlane = [&](const Plane& p, const Plane& q, const std::string& name) {
        if (p.bytes == q.bytes)
            return true;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.sample(x, y) != q.sample(x, y)) {
                    where = name + " at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                            std::to_string(p.sample(x, y)) + " against " + std::to_string(q.sample(x, y));
                    return false;
                }
        where = name + " differs in size";
        return false;
    };
    // A different number of colour planes fails without setting where.
    if (a.colour.size() != b.colour.size())
        return false;
    for (size_t i = 0; i < a.colour.size(); ++i)
        if (!samePlane(a.colour[i], b.colour[i], "plane " + std::to_string(i)))
            return false;
    if (a.transparency.has_value() != b.transparency.has_value())
        return false;
    // Presence already matches at this point, so with no transparency on either side the documents
    // are equal.
    return !a.transparency || samePlane(*a.transparency, *b.transparency, "transparency");
}

void expectNothingHeld(const filter_host::FilterHost& host)
{
    EXPECT_EQ(host.liveBuffers(), 0u) << "buffers not given back";
    EXPECT_EQ(host.heldLocks(), 0) << "handles left locked";
    EXPECT_EQ(host.openDescriptorTokens(), 0u) << "descriptor readers or writers left open";
    // At most one live handle is tolerated: the parameters handle the host keeps.
    EXPECT_LE(host.liveHandles(), 1u) << "handles other than the parameters handle";
}

FilterParameters parameters(const filter_host::FilterHost& host)
{
    const std::vector<unsigned char> bytes = host.parameterBytes();
    FilterParameters values;
    // The copy below happens only when the byte count equals sizeof(FilterParameters); otherwise
    // the default-constructed values come back along with the recorded failure.
    EXPECT_EQ(bytes.size(), size_t(parametersHandleSize));
    if (bytes.size() == sizeof(values))
        std::memcpy(&values, bytes.data(), sizeof(values));
    return values;
}

filter_host::Descriptor descriptor(const std::string& text)
{
    std::optional<filter_host::Descriptor> parsed = filter_host::parseDescriptor(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    // A parse failure is recorded, and a default Descriptor is returned so the test can go on.
    return parsed.value_or(filter_host::Descriptor());
}

} // namespace filter_test
