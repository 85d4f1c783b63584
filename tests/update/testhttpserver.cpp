#include "tests/update/testhttpserver.h"

#include <cstdio>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool SendAll(int fd, const std::string &data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

LoopbackListener::LoopbackListener() {
    if (pipe(stopPipe_) != 0)
        throw std::runtime_error("pipe failed");
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() {
    close(listenFd_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

int LoopbackListener::Accept() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return -1;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
}

void LoopbackListener::Stop() {
    const char stop = 1;
    (void)!write(stopPipe_[1], &stop, 1);
}

TestHttpServer::TestHttpServer() {
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    listener_.Stop();
    acceptor_.join();
    for (std::thread &t : connections_)
        t.join();
}

void TestHttpServer::Set(const std::string &path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = std::move(reply);
}

std::string TestHttpServer::Url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(listener_.Port()) + path;
}

int TestHttpServer::Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connectionCount_;
}

int TestHttpServer::Requests(const std::string &path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

void TestHttpServer::AcceptLoop() {
    for (int fd; (fd = listener_.Accept()) >= 0;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connectionCount_;
        }
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void TestHttpServer::Serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {listener_.StopFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) <= 0 || fds[1].revents)
            break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
    }
    const size_t sp1 = request.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    const std::string path = sp2 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
    Reply reply{404, "not found", "", false};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_[path];
        const auto it = replies_.find(path);
        if (it != replies_.end())
            reply = it->second;
    }
    if (reply.delayMs > 0) {
        // Stopping the server ends the delay.
        pollfd stop{listener_.StopFd(), POLLIN, 0};
        if (poll(&stop, 1, reply.delayMs) != 0) {
            close(fd);
            return;
        }
    }
    if (reply.stall) {
        // Keep the connection open and silent until the server stops or the client gives up.
        pollfd fds[2] = {{fd, POLLIN, 0}, {listener_.StopFd(), POLLIN, 0}};
        while (poll(fds, 2, -1) > 0 && !fds[1].revents) {
            if (recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
    } else {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\nConnection: close\r\n";
        head += reply.chunked ? std::string("Transfer-Encoding: chunked\r\n")
                              : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        if (!reply.location.empty())
            head += "Location: " + reply.location + "\r\n";
        if (!reply.chunked) {
            SendAll(fd, head + "\r\n" + reply.body);
        } else if (SendAll(fd, head + "\r\n")) {
            constexpr size_t kChunk = 64 * 1024;
            bool sent = true;
            for (size_t at = 0; sent && at < reply.body.size(); at += kChunk) {
                const std::string piece = reply.body.substr(at, kChunk);
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                sent = SendAll(fd, size + piece + "\r\n");
            }
            if (sent)
                SendAll(fd, "0\r\n\r\n");
        }
    }
    close(fd);
}

} // namespace testsupport
