// A small HTTP server on 127.0.0.1 for tests of code that posts to a web
// service: it takes one request at a time, keeps what it received and
// answers with a fixed status and body, or never answers at all. No test ever talks to
// another host.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace testing_support {

struct ReceivedRequest {
    std::string method;
    std::string target;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
};

class LocalHttpServer {
public:
    enum class Mode {
        Answer,      // the status (200 unless given) with the body
        NeverAnswer, // reads the request, then stays silent until destroyed
    };
    // Listens on 127.0.0.1 at a port of the system's choosing.
    explicit LocalHttpServer(std::string answer, Mode mode = Mode::Answer, int status = 200);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string url() const;
    // The last complete request, once one has come.
    std::optional<ReceivedRequest> lastRequest();
    int requestCount() const { return requests_.load(); }

private:
    void serve();
    void handle(int connection);

    std::string answer_;
    Mode mode_;
    int status_;
    int listener_ = -1;
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::optional<ReceivedRequest> last_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (just released by the system).
int closedLocalPort();

// The parts of a multipart/form-data body, by name: the part's headers (names
// in lower case) and its content.
struct FormPart {
    std::map<std::string, std::string> headers;
    std::string content;
};
std::map<std::string, FormPart> parseMultipartForm(const ReceivedRequest& request);

} // namespace testing_support
