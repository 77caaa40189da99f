// Helpers of the runtime and back-end tests: a message sink that keeps what
// the runtime sends, the debug log's text, and small model files.
#pragma once

#include "NNInference/image_template.h"

#include <string>
#include <vector>

namespace runtime_testing {

// Makes the runtime's message sink keep every message (and forget earlier
// ones); the error log is emptied as well.
void captureMessages();
// The messages sent since captureMessages.
const std::vector<std::string>& sentMessages();

// The debug log "ailayers.log" of this process ("" when none was written).
std::string debugLogText();
// True when the debug log holds an entry with exactly `text`.
bool debugLogHasEntry(const std::string& text);

// input (3 channels) -> relu: the output is the input with negatives at 0.
std::string reluModel();
// Two layers whose second names no input: sizing fails with
// "Input not connected for layer 1".
std::string unconnectedModel();
// Two inputs of 3 channels, added.
std::string sumModel();
// Three inputs of 3 channels and sizes of their own: the output is one pixel
// of 9 channels, each input's channel means one input after the other.
std::string meansModel();

} // namespace runtime_testing

namespace runtime_testing {

// width × height × channels values from -1 to 1, different per sample.
std::vector<float> rampImage(int width, int height, int channels);
// The relu of every sample.
std::vector<float> relu(std::vector<float> values);
// What meansModel gives for three inputs of 3 channels: each input's channel
// means, one input after the other.
std::vector<double> meansModelOutput(const std::vector<float>& first, const std::vector<float>& second,
                                     const std::vector<float>& third);
// A record around a test's samples, as the back-end's callers hand their
// inputs over; never released.
image_template<float> imageView(const std::vector<float>& samples, int width, int height, int channels);

} // namespace runtime_testing
