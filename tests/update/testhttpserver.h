// A small HTTP server on 127.0.0.1 for the update check's tests: each path answers with a fixed status,
// body and optional Location, after a delay when asked, in chunks without a length when asked, or
// accepts and then sends nothing until the server stops (a stalled server). It counts the connections
// and the requests per path. One thread per connection; stops in its destructor.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The servers' common part: a socket listening on 127.0.0.1 at a port the system chooses, and a stop
// that ends the wait for connections and every wait of the connections themselves.
class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    int Port() const { return port_; }
    // The next connection, or -1 once Stop() was called.
    int Accept();
    void Stop();
    // Readable once Stop() was called.
    int StopFd() const { return stopPipe_[0]; }

  private:
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
};

class TestHttpServer {
  public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string location; // a Location header when not empty
        bool stall = false;   // accept, read the request, answer nothing
        int delayMs = 0;      // before the answer
        bool chunked = false; // "Transfer-Encoding: chunked", no Content-Length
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
    // Connections accepted, whether or not they sent a request.
    int Connections() const;

  private:
    void AcceptLoop();
    void Serve(int fd);

    LoopbackListener listener_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, int> requests_;
    int connectionCount_ = 0;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace testsupport
