#include "engine/FeedbackUpload.h"

#include "utils/settings_store.h"

#include <curl/curl.h>
#include <lodepng.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The answer is text for a toast; nothing past this is kept however the
// service streams it.
constexpr size_t kMaxKeptAnswerBytes = 65536;
constexpr size_t kMaxAnswerChunkBytes = 100000;

//-----------------------------------------------------------------------------
// libcurl owners
//-----------------------------------------------------------------------------

// Once per process: the library's global set-up is not thread-safe and must
// not be undone while another part of the host may use it.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeFree {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Mime = std::unique_ptr<curl_mime, MimeFree>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;
using Url = std::unique_ptr<CURLU, UrlCleanup>;
using CurlText = std::unique_ptr<char, CurlFree>;

struct UrlParts {
    bool valid = false;
    std::string scheme;
    std::string host;
    // A user name or password (which libcurl's diagnostics would print on
    // the console, as the Authorization header), a query or a fragment
    // (after which the submit path would not be a path).
    bool credentials = false, queryOrFragment = false;
};

bool hasPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    const bool present = curl_url_get(url, part, &text, 0) == CURLUE_OK;
    curl_free(text);
    return present;
}

UrlParts parseUrl(const std::string& text)
{
    initialiseCurl();
    UrlParts parts;
    const Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return parts;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return parts;
    const CurlText schemeOwner(scheme);
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return parts;
    const CurlText hostOwner(host);
    parts.scheme = scheme;
    parts.host = host;
    std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    parts.credentials = hasPart(url.get(), CURLUPART_USER) || hasPart(url.get(), CURLUPART_PASSWORD);
    // libcurl reports no fragment for a bare "#", which still cuts the path
    // joined after it: the text itself decides.
    parts.queryOrFragment = text.find_first_of("?#") != std::string::npos;
    parts.valid = true;
    return parts;
}

bool isLoopback(const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost";
}

long settingMs(const std::string& section, const char* name, long fallback)
{
    const int64_t value = getFromRegIntOr(section, name, fallback);
    return value >= 1 ? long(std::min<int64_t>(value, 3600000)) : fallback;
}

std::string supportMessage(const std::string& start, const std::string& supportEmail)
{
    // Without a configured address the sentence names no address at all.
    if (supportEmail.empty())
        return start + "our support.";
    return start + "our support email: " + supportEmail + ".";
}

} // namespace

//-----------------------------------------------------------------------------
// Settings and address
//-----------------------------------------------------------------------------

FeedbackSettings readFeedbackSettings(const std::string& section)
{
    FeedbackSettings settings;
    const char* environment = std::getenv("CORVALLE_FEEDBACK_URL");
    settings.serviceUrl = environment && *environment ? std::string(environment)
                                                      : getFromReg(section, "feedbackUrl", "");
    settings.email = getFromReg(section, "feedbackEmail", "");
    settings.supportEmail = getFromReg(section, "supportEmail", "");
    settings.connectTimeoutMs = settingMs(section, "feedbackConnectTimeoutMs", 10000);
    settings.totalTimeoutMs = settingMs(section, "feedbackTimeoutMs", 120000);
    return settings;
}

std::string feedbackAddressProblem(const std::string& serviceUrl)
{
    const UrlParts parts = parseUrl(serviceUrl);
    if (!parts.valid)
        return "The photo was not sent: the feedback address \"" + serviceUrl + "\" is not a valid address.";
    if (parts.credentials)
        return "The photo was not sent: the feedback address must not hold a user name or password.";
    if (parts.queryOrFragment)
        return "The photo was not sent: the feedback address must not hold a query (?) or fragment (#).";
    if (parts.scheme == "https" || (parts.scheme == "http" && isLoopback(parts.host)))
        return "";
    return "The photo was not sent: the feedback address must start with https:// (plain http is accepted only "
           "for 127.0.0.1 and localhost).";
}

std::string feedbackSubmitUrl(const std::string& serviceUrl)
{
    if (!serviceUrl.empty() && serviceUrl.back() == '/')
        return serviceUrl + "submitimage.php";
    return serviceUrl + "/submitimage.php";
}

//-----------------------------------------------------------------------------
// Encoding
//-----------------------------------------------------------------------------

std::string hexEncode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char byte : text) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

unsigned char feedbackSampleByte(float value)
{
    const float scaled = value * 255.0f + 0.5f;
    // Written so that NaN falls to 0.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<unsigned char>(scaled);
}

bool encodeFeedbackPng(const image_template<float>& photo, std::vector<unsigned char>& png)
{
    png.clear();
    if (!photo.data || photo.width <= 0 || photo.height <= 0 || photo.channels != 3)
        return false;
    try {
        const size_t samples = size_t(photo.pixelCount()) * 3;
        std::vector<unsigned char> bytes(samples);
        for (size_t i = 0; i < samples; ++i)
            bytes[i] = feedbackSampleByte(photo.data[i]);
        return lodepng::encode(png, bytes, unsigned(photo.width), unsigned(photo.height), LCT_RGB, 8) == 0;
    } catch (const std::bad_alloc&) {
        png.clear();
        return false;
    }
}

//-----------------------------------------------------------------------------
// Request
//-----------------------------------------------------------------------------

size_t AILayersWriteCallback(char* data, size_t size, size_t count, void* response)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(size, count, &bytes))
        return size * count;
    if (!data || !response || bytes == 0 || bytes > kMaxAnswerChunkBytes)
        return bytes;
    std::string& answer = *static_cast<std::string*>(response);
    if (answer.size() < kMaxKeptAnswerBytes)
        answer.append(data, std::min(bytes, kMaxKeptAnswerBytes - answer.size()));
    return bytes;
}

std::string postFeedback(const FeedbackSettings& settings, const std::vector<unsigned char>& png,
                         const std::string& emailHex, const std::string& product)
{
    try {
        initialiseCurl();
        const UrlParts parts = parseUrl(settings.serviceUrl);
        const Easy curl(curl_easy_init());
        if (!curl)
            return "Failed1";
        const Mime form(curl_mime_init(curl.get()));
        if (!form)
            return "Failed";
        curl_mimepart* part = curl_mime_addpart(form.get());
        curl_mime_name(part, "userfile");
        curl_mime_data(part, reinterpret_cast<const char*>(png.data()), png.size());
        curl_mime_filename(part, "data");
        curl_mime_type(part, "image/png");
        part = curl_mime_addpart(form.get());
        curl_mime_name(part, "email");
        curl_mime_data(part, emailHex.c_str(), CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(form.get());
        curl_mime_name(part, "product");
        curl_mime_data(part, product.c_str(), CURL_ZERO_TERMINATED);
        // No 100-continue round trip before the body.
        const HeaderList headers(curl_slist_append(nullptr, "Expect:"));

        std::string answer;
        const std::string url = feedbackSubmitUrl(settings.serviceUrl);
        CURL* handle = curl.get();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, form.get());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AILayersWriteCallback);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        // Only the scheme the address was accepted for, no redirect elsewhere,
        // the peer's certificate and name checked.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, parts.scheme == "http" ? "http" : "https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
        // Time-outs without signals: the host has other threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // A service on this machine is reached directly, never through a proxy.
        if (isLoopback(parts.host))
            curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
        if (curl_easy_perform(handle) != CURLE_OK)
            return "Failed";
        // The service's word counts only with a success status: an error
        // page may say anything, "ok" included.
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            return "The photo was not sent: the feedback service answered HTTP " + std::to_string(status) + ".";
        if (answer.empty())
            return "The feedback service gave no answer: the photo may not have arrived.";
        return answer;
    } catch (const std::exception& error) {
        return std::string("Exception ") + error.what();
    }
}

//-----------------------------------------------------------------------------
// The whole action
//-----------------------------------------------------------------------------

std::string uploadFeedbackPhoto(const FeedbackSettings& settings, const image_template<float>& photo,
                                const std::string& settingsSection)
{
    if (settings.serviceUrl.empty())
        return "The photo was not sent: no feedback service is configured. Set CORVALLE_FEEDBACK_URL or the "
               "setting \"feedbackUrl\" to the service's https address.";
    const std::string problem = feedbackAddressProblem(settings.serviceUrl);
    if (!problem.empty())
        return problem;
    if (!photo.data)
        return "The photo was not sent: no photo is open.";

    if (photo.pixelCount() > kMaxFeedbackPixels)
        return supportMessage("Image is too big. Please, send it to ", settings.supportEmail);
    std::vector<unsigned char> png;
    if (!encodeFeedbackPng(photo, png))
        return "Encoding Failed";
    if (png.size() > kMaxFeedbackPngBytes)
        return supportMessage("Data is too big. Please, send it to ", settings.supportEmail);
    return postFeedback(settings, png, hexEncode(settings.email), settingsSection + " MacOS");
}

std::string shownAnswer(const std::string& answer)
{
    std::string shown;
    for (char c : answer) {
        if (c != '\0')
            shown += c;
    }
    if (shown.size() <= kMaxShownAnswerBytes)
        return shown;
    size_t cut = kMaxShownAnswerBytes;
    // Back to the first byte of the character that would be split.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
        --cut;
    return shown.substr(0, cut);
}
