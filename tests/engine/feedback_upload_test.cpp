// The feedback upload against servers on 127.0.0.1 written here: the request
// (path, fields, PNG bytes, no 100-continue), the answers as toasts, a refused
// connection, a server that never answers, a self-signed TLS server, the
// address rules (none configured, plain http elsewhere than this machine) and
// the size limits; and the dialog's buttons in a headless window.
#include "engine/FeedbackUpload.h"
#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/test_images.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <lodepng.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

extern char** environ;

using testing_support::LocalHttpServer;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

const char* const kSection = "Corvalle Mirevo";

// 4 x 2 samples with the edge cases of the PNG conversion.
const std::vector<float> kSamples = {
    -0.2f, 0.0f, 0.5f,    1.0f,  1.3f, 0.25f, 0.001f, 0.002f,    0.999f, 0.1f, 0.2f, 0.3f,
    0.4f,  0.6f, 0.7f,    0.8f,  0.9f, 0.05f, 0.15f,  std::nanf(""), 0.35f, 0.45f, 0.55f, 0.65f,
};

struct ShownToast {
    std::string title;
    std::string content;
    int dismissTime;
};

ShownToast onlyToast()
{
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    if (toasts.size() != 1)
        return {"<" + std::to_string(toasts.size()) + " toasts>", "", 0};
    return {toasts[0].title, toasts[0].content, toasts[0].dismissTime};
}

class FeedbackUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::RemoveAllNotifications();
        engine.settingsSection = kSection;
        engine.productTitle = kSection;
        ASSERT_TRUE(engine.LoadTexture(engine_test::newHostPhoto(kSamples), 4, 2, 3));
        // Bounds for a broken test only, generous for a loaded machine.
        setToReg(kSection, "feedbackTimeoutMs", "30000");
        setToReg(kSection, "feedbackConnectTimeoutMs", "30000");
    }
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    void useAddress(const std::string& url) { address.emplace("CORVALLE_FEEDBACK_URL", url); }

    std::optional<ScopedEnv> address;
    PhotoEngine engine;
};

TEST_F(FeedbackUpload, PostsThePhotoAsPngWithTheAddressAndTheProduct)
{
    LocalHttpServer server("ok");
    useAddress(server.url());
    engine.emailAddress = "abc";
    engine.SendFeedbackPhoto();

    const auto request = server.lastRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->target, "/submitimage.php");
    EXPECT_EQ(request->headers.count("expect"), 0u) << "no 100-continue round trip";
    EXPECT_EQ(request->headers.at("content-type").rfind("multipart/form-data; boundary=", 0), 0u);

    auto form = testing_support::parseMultipartForm(*request);
    ASSERT_EQ(form.size(), 3u);
    EXPECT_EQ(form["email"].content, "616263");
    EXPECT_EQ(form["product"].content, "Corvalle Mirevo MacOS");
    const testing_support::FormPart& file = form["userfile"];
    EXPECT_NE(file.headers.at("content-disposition").find("filename=\"data\""), std::string::npos);
    EXPECT_EQ(file.headers.at("content-type"), "image/png");

    std::vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    const std::vector<unsigned char> png(file.content.begin(), file.content.end());
    lodepng::State state;
    ASSERT_EQ(lodepng_inspect(&width, &height, &state, png.data(), png.size()), 0u);
    EXPECT_EQ(state.info_png.color.colortype, LCT_RGB);
    EXPECT_EQ(state.info_png.color.bitdepth, 8u);
    ASSERT_EQ(lodepng::decode(pixels, width, height, png, LCT_RGB, 8), 0u);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 2u);
    const std::vector<unsigned char> expected = {0,   0,   128, 255, 255, 64,  0,  1,  255, 26, 51, 77,
                                                 102, 153, 179, 204, 230, 13,  38, 0,  89,  115, 140, 166};
    EXPECT_EQ(pixels, expected);

    const ShownToast toast = onlyToast();
    EXPECT_EQ(toast.title, "Your photo has been uploaded");
    EXPECT_EQ(toast.content, "Thank you!");
    EXPECT_EQ(toast.dismissTime, 5000);
}

TEST_F(FeedbackUpload, ALargePhotoIsSentWithoutWaitingForAContinue)
{
    // libcurl asks for "100-continue" on its own only before a large body
    // (above 1 MiB in the libcurl of Debian 12): a photo of noise, which PNG
    // cannot shrink, makes the body larger than that.
    const int width = 800;
    const int height = 600;
    std::vector<float> noise(size_t(width) * size_t(height) * 3);
    uint32_t state = 12345;
    for (float& sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = float(state >> 24) / 255.0f;
    }
    ASSERT_TRUE(engine.LoadTexture(engine_test::newHostPhoto(noise), width, height, 3));
    LocalHttpServer server("ok");
    useAddress(server.url());
    engine.SendFeedbackPhoto();

    const auto request = server.lastRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_GT(request->body.size(), size_t(1) << 20) << "the body is not above libcurl's threshold";
    EXPECT_EQ(request->headers.count("expect"), 0u) << "no 100-continue round trip";
    EXPECT_EQ(onlyToast().content, "Thank you!");
}

TEST_F(FeedbackUpload, AnyAnswerButOkOrAnErrorStatusIsShownAsAnErrorCutToASaneLength)
{
    const std::string longAnswer = std::string(3000, 'x');
    struct Case {
        std::string answer;
        std::string shown;
        int status = 200;
    };
    const Case cases[] = {
        {"ok\n", "ok\n"},
        {"OK", "OK"},
        {"Server busy", "Server busy"},
        {longAnswer, longAnswer.substr(0, kMaxShownAnswerBytes)},
        // An error status is a failure whatever the page says.
        {"ok", "The photo was not sent: the feedback service answered HTTP 500.", 500},
        {"", "The photo was not sent: the feedback service answered HTTP 404.", 404},
        {"<html>Service Unavailable</html>", "The photo was not sent: the feedback service answered HTTP 503.", 503},
        {"", "The feedback service gave no answer: the photo may not have arrived."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ImGui::RemoveAllNotifications();
        LocalHttpServer server(c.answer, LocalHttpServer::Mode::Answer, c.status);
        useAddress(server.url() + "/");
        engine.SendFeedbackPhoto();
        EXPECT_EQ(server.requestCount(), 1);
        const ShownToast toast = onlyToast();
        EXPECT_EQ(toast.title, "Corvalle Mirevo Error");
        EXPECT_EQ(toast.content, c.shown);
        EXPECT_EQ(toast.dismissTime, 30000);
    }
}

TEST_F(FeedbackUpload, AnEmptyAddressIsSentAsAnEmptyFieldAndTheSettingServesWithoutTheEnvironment)
{
    LocalHttpServer server("ok");
    address.emplace("CORVALLE_FEEDBACK_URL", std::nullopt);
    setToReg(kSection, "feedbackUrl", server.url());
    engine.SendFeedbackPhoto();
    setToReg(kSection, "feedbackUrl", "");
    const auto request = server.lastRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(testing_support::parseMultipartForm(*request)["email"].content, "");
    EXPECT_EQ(onlyToast().content, "Thank you!");
}

TEST_F(FeedbackUpload, AFailedRequestSaysFailed)
{
    LocalHttpServer silent("ok", LocalHttpServer::Mode::NeverAnswer);
    setToReg(kSection, "feedbackTimeoutMs", "300");
    const int closed = testing_support::closedLocalPort();
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(closed), silent.url()}) {
        ImGui::RemoveAllNotifications();
        useAddress(url);
        const auto start = std::chrono::steady_clock::now();
        engine.SendFeedbackPhoto();
        // Well below the two minutes the setting gives by default, however
        // loaded the machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << url;
        const ShownToast toast = onlyToast();
        EXPECT_EQ(toast.content, "Failed") << url;
        EXPECT_EQ(toast.title, "Corvalle Mirevo Error");
    }
    EXPECT_EQ(silent.requestCount(), 1);
}

// openssl s_server with a certificate of its own on 127.0.0.1, for as long
// as the object lives.
class SelfSignedTlsServer {
public:
    explicit SelfSignedTlsServer(const TempDir& folder)
    {
        const std::string key = folder.file("key.pem");
        const std::string certificate = folder.file("certificate.pem");
        const int made = run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1"},
                             true);
        if (made != 0)
            return;
        port_ = testing_support::closedLocalPort();
        run({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert", certificate, "-key", key,
             "-www", "-quiet"},
            false);
        // openssl starts in its own time.
        testing_support::waitUntil([this] { return listening(); });
    }
    ~SelfSignedTlsServer()
    {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    bool listening() const
    {
        if (server_ <= 0)
            return false;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port_));
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        return connected;
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    // Runs openssl quietly: to its end (returns its status) or in the background.
    int run(std::vector<std::string> arguments, bool wait)
    {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        if (!wait) {
            server_ = pid;
            return 0;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t server_ = 0;
    int port_ = 0;
};

TEST_F(FeedbackUpload, ASelfSignedCertificateIsRefused)
{
    TempDir folder;
    SelfSignedTlsServer server(folder);
    ASSERT_TRUE(server.listening()) << "openssl s_server did not start";
    useAddress(server.url());
    engine.SendFeedbackPhoto();
    EXPECT_EQ(onlyToast().content, "Failed");
}

TEST_F(FeedbackUpload, NothingIsSentWithoutAnAllowedAddress)
{
    struct Case {
        std::optional<std::string> address;
        std::string says;
    };
    const Case cases[] = {
        {std::nullopt, "no feedback service is configured"},
        {"", "no feedback service is configured"},
        {"http://192.0.2.7/", "must start with https://"},
        {"http://127.0.0.1.example/", "must start with https://"},
        {"ftp://127.0.0.1/", "must start with https://"},
        {"not an address", "is not a valid address"},
        // libcurl's diagnostics on the console would print these as the
        // request's Authorization header.
        {"https://mirevo:S3cretKey@feedback.corvalle.example/", "must not hold a user name or password"},
        {"http://mirevo@127.0.0.1/", "must not hold a user name or password"},
        // The submit path would end up in the query or fragment.
        {"https://feedback.corvalle.example/api/?token=abc", "must not hold a query (?) or fragment (#)"},
        {"https://feedback.corvalle.example/#x", "must not hold a query (?) or fragment (#)"},
        {"https://feedback.corvalle.example/api#", "must not hold a query (?) or fragment (#)"},
        {"http://127.0.0.1/x?", "must not hold a query (?) or fragment (#)"},
    };
    setToReg(kSection, "feedbackUrl", "");
    for (const Case& c : cases) {
        ImGui::RemoveAllNotifications();
        address.emplace("CORVALLE_FEEDBACK_URL", c.address);
        engine.SendFeedbackPhoto();
        const ShownToast toast = onlyToast();
        EXPECT_EQ(toast.title, "Corvalle Mirevo Error");
        EXPECT_EQ(toast.content.rfind("The photo was not sent: ", 0), 0u) << toast.content;
        EXPECT_NE(toast.content.find(c.says), std::string::npos) << toast.content;
        EXPECT_EQ(toast.content.find("S3cretKey"), std::string::npos) << toast.content;
    }
}

TEST(FeedbackRules, AddressesAndTheirSubmitPath)
{
    const std::pair<const char*, bool> addresses[] = {
        {"https://feedback.corvalle.example/", true},
        {"https://FEEDBACK.corvalle.example", true},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost/", true},
        {"http://LocalHost:81", true},
        {"http://feedback.corvalle.example/", false},
        {"http://127.0.0.2/", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [url, allowed] : addresses)
        EXPECT_EQ(feedbackAddressProblem(url).empty(), allowed) << url;

    EXPECT_EQ(feedbackSubmitUrl("https://h.example"), "https://h.example/submitimage.php");
    EXPECT_EQ(feedbackSubmitUrl("https://h.example/"), "https://h.example/submitimage.php");
    EXPECT_EQ(feedbackSubmitUrl("https://h.example/api/"), "https://h.example/api/submitimage.php");
}

TEST(FeedbackRules, HexSamplesAndWrittenChunks)
{
    EXPECT_EQ(hexEncode("abc"), "616263");
    EXPECT_EQ(hexEncode(""), "");
    EXPECT_EQ(hexEncode(std::string("\xff\x0a", 2)), "FF0A");

    const std::pair<float, int> samples[] = {
        {-0.2f, 0}, {0.0f, 0},   {0.001f, 0}, {0.002f, 1},   {0.5f, 128},
        {1.0f, 255}, {1.3f, 255}, {std::nanf(""), 0}, {std::numeric_limits<float>::infinity(), 255},
    };
    for (const auto& [value, byte] : samples)
        EXPECT_EQ(int(feedbackSampleByte(value)), byte) << value;

    std::string answer;
    std::string chunk(100000, 'a');
    EXPECT_EQ(AILayersWriteCallback(chunk.data(), 1, chunk.size(), &answer), 100000u);
    EXPECT_EQ(answer.size(), 65536u) << "nothing kept past 64 KiB";
    answer.clear();
    chunk.push_back('a');
    EXPECT_EQ(AILayersWriteCallback(chunk.data(), 1, chunk.size(), &answer), 100001u);
    EXPECT_TRUE(answer.empty()) << "a chunk above 100,000 bytes is dropped";
    EXPECT_EQ(AILayersWriteCallback(chunk.data(), 2, 3, &answer), 6u);
    EXPECT_EQ(answer, "aaaaaa");
    EXPECT_EQ(AILayersWriteCallback(nullptr, 1, 5, &answer), 5u);
    EXPECT_EQ(AILayersWriteCallback(chunk.data(), 1, 5, nullptr), 5u);
    EXPECT_EQ(AILayersWriteCallback(chunk.data(), 1, 0, &answer), 0u);
    EXPECT_EQ(answer, "aaaaaa");

    // Never cut inside a character; NUL bytes do not end the text.
    const std::string accents = std::string(kMaxShownAnswerBytes - 1, 'x') + "\xc3\xa9" + "tail";
    EXPECT_EQ(shownAnswer(accents), std::string(kMaxShownAnswerBytes - 1, 'x'));
    EXPECT_EQ(shownAnswer(std::string("o\0k", 3)), "ok");
}

TEST(FeedbackRules, SizeLimitsComeBeforeAnyEncodingOrRequest)
{
    LocalHttpServer server("ok");
    FeedbackSettings settings;
    settings.serviceUrl = server.url();
    float sample = 0.5f;
    image_template<float> view;
    view.data = &sample; // never read: the limits come first
    view.width = 6000;
    view.height = 6001;
    view.channels = 3;
    EXPECT_EQ(uploadFeedbackPhoto(settings, view, kSection), "Image is too big. Please, send it to our support.");
    settings.supportEmail = "help@corvalle.example";
    EXPECT_EQ(uploadFeedbackPhoto(settings, view, kSection),
              "Image is too big. Please, send it to our support email: help@corvalle.example.");
    // 36,000,000 pixels pass the limit (and reach the encoder, which refuses
    // this four-channel view).
    view.height = 6000;
    view.channels = 4;
    EXPECT_EQ(uploadFeedbackPhoto(settings, view, kSection), "Encoding Failed");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FeedbackUpload, TheDialogOpensFromItsButtonSendsAndCloses)
{
    LocalHttpServer server("ok");
    useAddress(server.url());
    engine_test::HeadlessUi ui;
    ImVec2 button;
    bool open = false;
    const auto draw = [&] {
        engine.ShowNotHappyButton();
        button = engine_test::HeadlessUi::lastItemCentre();
        engine.ShowNotHappyWindow();
        open = ImGui::IsPopupOpen(engine.feedbackLabel.c_str());
    };
    // The dialog's last row, right-aligned as it draws it at font scale 0.82.
    ImVec2 send;
    ImVec2 close;
    const auto findRow = [&] {
        const ImGuiWindow* dialog = ImGui::FindWindowByName(engine.feedbackLabel.c_str());
        ASSERT_NE(dialog, nullptr);
        EXPECT_GE(dialog->Size.x, 758.0f) << "the header image";
        const ImGuiStyle& style = ImGui::GetStyle();
        const float scale = dialog->FontWindowScale;
        const auto width = [&](const char* label) {
            return ImGui::CalcTextSize(label).x * scale + 2.0f * style.FramePadding.x;
        };
        const float left = dialog->Pos.x + dialog->Size.x - width(" Send photo ") - width("  Close  ") -
                           2.0f * style.ItemSpacing.x - style.DisplayWindowPadding.x;
        const float y = dialog->Pos.y + dialog->Size.y - style.WindowPadding.y -
                        (ImGui::GetFontSize() * scale + 2.0f * style.FramePadding.y) * 0.5f;
        send = ImVec2(left + width(" Send photo ") * 0.5f, y);
        close = ImVec2(left + width(" Send photo ") + style.ItemSpacing.x + width("  Close  ") * 0.5f, y);
    };
    ui.frame(draw);
    ui.click(button, draw);
    ui.frame(draw);
    ASSERT_TRUE(open);
    findRow();

    ui.click(close, draw);
    ui.frame(draw);
    EXPECT_FALSE(open) << "  Close  ";
    EXPECT_EQ(server.requestCount(), 0);

    ui.click(button, draw);
    ui.frame(draw);
    ASSERT_TRUE(open);
    ui.click(send, draw);
    ui.frame(draw);
    EXPECT_FALSE(open) << "closed after the upload";
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(onlyToast().content, "Thank you!");
}

} // namespace
