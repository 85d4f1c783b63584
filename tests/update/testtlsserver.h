// An HTTPS server on 127.0.0.1 for the update check's tests, with a certificate made for it when it
// starts: valid for 127.0.0.1, but signed only by itself, so no certificate authority of the system
// vouches for it. Every request gets the same body. It counts the connections it accepted and the
// requests it answered (after a completed handshake). One connection at a time; stops in its destructor.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "tests/update/testhttpserver.h"

namespace testsupport {

class TestTlsServer {
  public:
    explicit TestTlsServer(std::string body);
    ~TestTlsServer();
    TestTlsServer(const TestTlsServer &) = delete;
    TestTlsServer &operator=(const TestTlsServer &) = delete;

    std::string Url(const std::string &path) const;
    int Connections() const;
    int Served() const;

    // The whole answer to a GET of path, fetched with no certificate check at all (the server itself
    // works); empty when it could not be fetched.
    std::string FetchUnchecked(const std::string &path) const;

  private:
    void AcceptLoop();
    void Serve(int fd);

    std::string body_;
    void *context_ = nullptr; // SSL_CTX
    LoopbackListener listener_;
    mutable std::mutex mutex_;
    int connectionCount_ = 0;
    int servedCount_ = 0;
    std::thread acceptor_;
};

} // namespace testsupport
