// A small HTTP server on 127.0.0.1 for the update check's tests: each path answers with a fixed status,
// body and optional Location, or accepts and then sends nothing until the server stops (a stalled
// server). It counts the requests per path. One thread per connection; stops in its destructor.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TestHttpServer {
  public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string location; // a Location header when not empty
        bool stall = false;   // accept, read the request, answer nothing
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // Paths without a reply answer 404.
    void Set(const std::string &path, Reply reply);
    void SetBody(const std::string &path, const std::string &body) { Set(path, Reply{200, body, "", false}); }
    std::string Url(const std::string &path) const;
    int Requests(const std::string &path) const;

  private:
    void AcceptLoop();
    void Serve(int fd);

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, int> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace testsupport
