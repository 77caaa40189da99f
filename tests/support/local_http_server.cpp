/*
 * Runs an HTTP server on the loopback address in its own thread. The constructor binds port 0,
 * listens with a backlog of 4, opens a wake pipe and only then starts serve. serve waits on both
 * the listener and the pipe and handles one connection at a time. handle reads until the headers
 * and the Content-Length body are complete, stores the request under the mutex, counts it, and
 * then either answers or waits on the pipe. The destructor writes a byte to the pipe, which ends
 * every wait, then joins the thread before closing the descriptors.
 */
#include "tests/support/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testing_support {
namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Strips spaces and tabs at the front, and also carriage returns at the end, so " a\r" becomes
// "a". A string with nothing else in it becomes empty.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// "Name: value" lines up to an empty line.
std::map<std::string, std::string> parseHeaders(const std::string& block)
{
    std::map<std::string, std::string> headers;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos)
            end = block.size();
        const std::string line = block.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            headers[lower(trimmed(line.substr(0, colon)))] = trimmed(line.substr(colon + 1));
        start = end + 2;
    }
    return headers;
}

// Port 0 lets the system choose a free port, which portOf then reads back.
int boundLoopbackSocket(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        throw std::runtime_error("bind");
    }
    return fd;
}

int portOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

LocalHttpServer::LocalHttpServer(std::string answer, Mode mode, int status)
    : answer_(std::move(answer)), mode_(mode), status_(status)
{
    listener_ = boundLoopbackSocket(0);
    port_ = portOf(listener_);
    listen(listener_, 4);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    // Starts the thread last, because serve uses the listener and the pipe from its first call.
    thread_ = std::thread(&LocalHttpServer::serve, this);
}

LocalHttpServer::~LocalHttpServer()
{
    const char stop = 1;
    (void)!write(wakeWrite_, &stop, 1);
    // Joins before closing, so the thread never waits on a closed descriptor.
    thread_.join();
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
}

std::string LocalHttpServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::optional<ReceivedRequest> LocalHttpServer::lastRequest()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

void LocalHttpServer::serve()
{
    while (true) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // A failed poll, such as an interrupted one, is simply retried.
        if (poll(waits, 2, -1) < 0)
            continue;
        // The wake byte is checked first, so stopping wins even while a connection is waiting.
        if (waits[1].revents)
            return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are handled one after another, and later ones wait in the listen backlog.
        handle(connection);
        close(connection);
    }
}

void LocalHttpServer::handle(int connection)
{
    std::string received;
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    char buffer[65536];
    while (true) {
        // Complete once the headers, the 4-byte blank line and the declared body have arrived. For
        // example, headEnd 100 with Content-Length 10 needs 114 bytes.
        if (headEnd != std::string::npos && received.size() >= headEnd + 4 + bodyLength)
            break;
        pollfd waits[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        poll(waits, 2, -1);
        if (waits[1].revents)
            return;
        const ssize_t count = read(connection, buffer, sizeof(buffer));
        // If the peer closes or fails before the request is complete, nothing is recorded.
        if (count <= 0)
            return;
        received.append(buffer, size_t(count));
        // The header block is parsed once, when the blank line first appears. Without
        // Content-Length, the body length is 0.
        if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
            const auto headers = parseHeaders(received.substr(0, headEnd));
            const auto length = headers.find("content-length");
            bodyLength = length == headers.end() ? 0 : size_t(std::stoul(length->second));
        }
    }

    ReceivedRequest request;
    const size_t firstLineEnd = received.find("\r\n");
    const std::string firstLine = received.substr(0, firstLineEnd);
    const size_t space = firstLine.find(' ');
    request.method = firstLine.substr(0, space);
    // The target lies between the first and last spaces, so "POST /upload HTTP/1.1" gives
    // "/upload".
    request.target = firstLine.substr(space + 1, firstLine.rfind(' ') - space - 1);
    request.headers = parseHeaders(received.substr(firstLineEnd + 2, headEnd - firstLineEnd - 2));
    request.body = received.substr(headEnd + 4, bodyLength);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = request;
    }
    // Counted after last_ is stored, so a test that sees requestCount rise also finds lastRequest
    // filled.
    ++requests_;

    if (mode_ == Mode::NeverAnswer) {
        // Holds the connection open without a reply until the destructor writes to the pipe.
        pollfd wait = {wakeRead_, POLLIN, 0};
        poll(&wait, 1, -1);
        return;
    }
    const std::string response = "HTTP/1.1 " + std::to_string(status_) + (status_ == 200 ? " OK" : " Error") +
                                 "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(answer_.size()) + "\r\nConnection: close\r\n\r\n" + answer_;
    size_t sent = 0;
    // Loops because send may take only part of the response. MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE.
    while (sent < response.size()) {
        const ssize_t count = send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            break;
        sent += size_t(count);
    }
}

// Binds a port the system chooses and closes it again, so nothing is listening on it when it is
// returned.
int closedLocalPort()
{
    const int fd = boundLoopbackSocket(0);
    const int port = portOf(fd);
    close(fd);
    return port;
}

std::map<std::string, FormPart> parseMultipartForm(const ReceivedRequest& request)
{
    std::map<std::string, FormPart> parts;
    const auto type = request.headers.find("content-type");
    if (type == request.headers.end())
        return parts;
    const size_t at = type->second.find("boundary=");
    if (at == std::string::npos)
        return parts;
    // Each part starts at "--" followed by the boundary, which is everything after "boundary=".
    const std::string delimiter = "--" + type->second.substr(at + 9);
    const std::string& body = request.body;
    size_t start = body.find(delimiter);
    while (start != std::string::npos) {
        start += delimiter.size();
        // "--" right after a delimiter marks the closing one, so parsing stops there.
        if (body.compare(start, 2, "--") == 0)
            break;
        start += 2; // CRLF after the delimiter
        const size_t headEnd = body.find("\r\n\r\n", start);
        // A part's content ends at the CRLF that comes before the next delimiter.
        const size_t next = body.find("\r\n" + delimiter, start);
        if (headEnd == std::string::npos || next == std::string::npos)
            break;
        FormPart part;
        part.headers = parseHeaders(body.substr(start, headEnd - start));
        part.content = body.substr(headEnd + 4, next - headEnd - 4);
        const std::string& disposition = part.headers["content-disposition"];
        const size_t name = disposition.find("name=\"");
        // Parts without a name are dropped, and a repeated name keeps its last part.
        if (name != std::string::npos) {
            const size_t nameEnd = disposition.find('"', name + 6);
            parts[disposition.substr(name + 6, nameEnd - name - 6)] = part;
        }
        // Steps past the CRLF so that start points at the next delimiter.
        start = next + 2;
    }
    return parts;
}

} // namespace testing_support
