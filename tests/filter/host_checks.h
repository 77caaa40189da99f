// Checks shared by the tests that drive the plug-in through the test host.
#pragma once

#include "filter/parameters_handle.h"
#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/test_document.h"

#include <gtest/gtest.h>

#include <string>

namespace filter_test {

// Size of every document of these tests: each new size builds the networks'
// OpenCL programs again.
constexpr int documentWidth = 40;
constexpr int documentHeight = 30;

// Every sample of every plane the same value.
filter_host::TestDocument flatDocument(int depth, double sample,
                                       filter_host::ColourMode mode = filter_host::ColourMode::rgb);

// Whether the colour planes (and the transparency) of two documents are
// identical; the first difference in `where`.
bool samePixels(const filter_host::TestDocument& a, const filter_host::TestDocument& b, std::string& where);

// The plug-in gave back everything it took: buffers, locks, descriptor
// readers and writers; only the parameters handle stays with the host.
void expectNothingHeld(const filter_host::FilterHost& host);

// The values in the host's parameters handle (the defaults, with a failure,
// when it holds no 20 bytes).
FilterParameters parameters(const filter_host::FilterHost& host);

// A descriptor from text, for readable tests.
filter_host::Descriptor descriptor(const std::string& text);

} // namespace filter_test
