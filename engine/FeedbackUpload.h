// The feedback upload: a photo the user is unhappy with, sent as PNG in a
// multipart form to the feedback service, and everything that decides whether
// and where it may be sent.
//
// The service is ours to name: no address is built in. It comes from the
// environment variable CORVALLE_FEEDBACK_URL, else from the setting
// "feedbackUrl"; https only (plain http only to 127.0.0.1 or localhost, for a
// service on the same machine), certificates verified, no redirects, and
// connection and total time-outs from the settings, because the upload runs
// inside one frame of the window.
#pragma once

#include "NNInference/image_template.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The photo must have at most this many pixels.
constexpr int64_t kMaxFeedbackPixels = 36000000;
// The encoded PNG must not be larger (40 MiB).
constexpr size_t kMaxFeedbackPngBytes = 41943040;
// A longer server answer is cut before it is shown.
constexpr size_t kMaxShownAnswerBytes = 1024;

struct FeedbackSettings {
    // The service's base address; "submitimage.php" is added to it.
    std::string serviceUrl;
    // The user's address, sent hex-encoded; may be empty.
    std::string email;
    // Named in the too-big messages; empty says "our support" alone.
    std::string supportEmail;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 120000;
};

// The settings of `section` and the environment, as described above. Reading
// a setting stores its default when it was never stored.
FeedbackSettings readFeedbackSettings(const std::string& section);

// Why `serviceUrl` must not be used, or "" when it may: not a URL, not https
// (http is accepted only for 127.0.0.1 and localhost).
std::string feedbackAddressProblem(const std::string& serviceUrl);

// serviceUrl + "submitimage.php", with one "/" between them.
std::string feedbackSubmitUrl(const std::string& serviceUrl);

// Each byte as two upper-case hexadecimal digits, high digit first.
std::string hexEncode(const std::string& text);

// One float sample as a PNG byte: trunc(v * 255 + 0.5), below 0 (and NaN) 0,
// above 255 255.
unsigned char feedbackSampleByte(float value);

// The photo (3 floats per pixel) as an 8-bit RGB PNG; false when the encoder
// fails (or memory runs out).
bool encodeFeedbackPng(const image_template<float>& photo, std::vector<unsigned char>& png);

// The libcurl write function of the upload: appends the chunk to the
// std::string at `response` when neither is null and 0 < size x count <=
// 100,000 (a larger chunk is dropped, and nothing is kept past 64 KiB in all);
// always returns size x count, so the transfer goes on.
size_t AILayersWriteCallback(char* data, size_t size, size_t count, void* response);

// The answer of the multipart POST of `png` ("userfile", file name "data",
// image/png), `emailHex` ("email") and `product` ("product") to
// feedbackSubmitUrl(settings.serviceUrl), with "Expect:" turned off and
// libcurl's verbose output and progress meter on the console: the body the
// service sent with a 2xx status; a message naming the status for any other,
// or saying the answer was empty; "Failed1" without a libcurl handle,
// "Failed" when the request failed (connection, time-out, TLS, a refused
// address), "Exception " + the message when something threw.
std::string postFeedback(const FeedbackSettings& settings, const std::vector<unsigned char>& png,
                         const std::string& emailHex, const std::string& product);

// The whole " Send photo " action up to the answer to show: the address
// checks, the size limits and their messages, the encoding and the POST.
// "ok" means the service took the photo; anything else is shown as an error.
std::string uploadFeedbackPhoto(const FeedbackSettings& settings, const image_template<float>& photo,
                                const std::string& settingsSection);

// A server's answer as the toast shows it: NUL bytes dropped, at most
// kMaxShownAnswerBytes bytes, never cut inside a UTF-8 character.
std::string shownAnswer(const std::string& answer);
