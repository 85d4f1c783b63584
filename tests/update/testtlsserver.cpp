#include "tests/update/testtlsserver.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testsupport {

namespace {

// A P-256 key and a certificate for 127.0.0.1 (common name and address), issued by itself.
SSL_CTX *MakeSelfSignedContext() {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
        ok = san && X509_add_ext(cert, san, -1) == 1 && X509_sign(cert, key, EVP_sha256()) > 0;
        X509_EXTENSION_free(san);
    }
    SSL_CTX *context = ok ? SSL_CTX_new(TLS_server_method()) : nullptr;
    if (context &&
        (SSL_CTX_use_certificate(context, cert) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)) {
        SSL_CTX_free(context);
        context = nullptr;
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return context;
}

// A client that gives up after a few seconds must not hold the server.
void SetTimeouts(int fd) {
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

} // namespace

TestTlsServer::TestTlsServer(std::string body) : body_(std::move(body)) {
    context_ = MakeSelfSignedContext();
    if (!context_)
        throw std::runtime_error("cannot make the TLS server's certificate");
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestTlsServer::~TestTlsServer() {
    listener_.Stop();
    acceptor_.join();
    SSL_CTX_free(static_cast<SSL_CTX *>(context_));
}

std::string TestTlsServer::Url(const std::string &path) const {
    return "https://127.0.0.1:" + std::to_string(listener_.Port()) + path;
}

int TestTlsServer::Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connectionCount_;
}

int TestTlsServer::Served() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return servedCount_;
}

void TestTlsServer::AcceptLoop() {
    for (int fd; (fd = listener_.Accept()) >= 0;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connectionCount_;
        }
        Serve(fd);
        close(fd);
    }
}

void TestTlsServer::Serve(int fd) {
    SetTimeouts(fd);
    SSL *ssl = SSL_new(static_cast<SSL_CTX *>(context_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        if (request.find("\r\n\r\n") != std::string::npos) {
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body_;
            if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                ++servedCount_;
            }
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
}

std::string TestTlsServer::FetchUnchecked(const std::string &path) const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(listener_.Port()));
    std::string answer;
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            close(fd);
        return answer;
    }
    SetTimeouts(fd);
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    SSL *ssl = SSL_new(context);
    SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    SSL_set_fd(ssl, fd);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
        char buffer[4096];
        int n;
        while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<size_t>(n));
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(fd);
    return answer;
}

} // namespace testsupport
