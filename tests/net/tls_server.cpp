/*
 * Creates a throwaway certificate authority and a server certificate signed by it, then runs an
 * httplib TLS server with them on a loopback port. The constructor goes from folder and
 * certificates to handler, port and listening thread, and returns only once the server is running;
 * the destructor stops and joins before it deletes the folder. The handler runs on the server's
 * threads while the test sets answers and reads counters, so a mutex guards that state.
 */
#include "tests/net/tls_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>  // mkdtemp
#include <stdexcept>

namespace {

void must(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    must(key, "cannot make a key");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extension builder reads both certificates from this context: "hash" is computed from the
    // subject's public key, which new_cert must have set first.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    must(ext && X509_add_ext(cert, ext, -1), "cannot add an extension");
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `cn`, signed by `issuer_key` (itself when `issuer` is null).
X509* new_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
    X509* cert = X509_new();
    must(cert, "cannot make a certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Starting an hour in the past leaves room for small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    if (issuer) {
        add_extension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
        // The client connects by address, so its host check needs an IP entry here.
        add_extension(cert, issuer, NID_subject_alt_name, "IP:127.0.0.1");
        add_extension(cert, issuer, NID_ext_key_usage, "serverAuth");
    } else {
        add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert, cert, NID_subject_key_identifier, "hash");
    }
    // Signing comes last because the signature covers the fields and extensions set above;
    // X509_sign returns the signature's size, or 0 on failure.
    must(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "cannot sign");
    return cert;
}

}  // namespace

TlsServer::TlsServer() {
    // mkdtemp replaces the six X's in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "gh-tls-XXXXXX").string();
    must(mkdtemp(pattern.data()), "cannot make a folder");
    dir_ = pattern;
    ca_file_ = dir_ / "ca.pem";

    EVP_PKEY* ca_key = new_key();
    // A name of its own: two servers in one test must not pass for the same authority.
    const std::string ca_name = "Grindhall test authority " + dir_.filename().string();
    X509* ca = new_cert(ca_key, ca_name.c_str(), nullptr, ca_key, 1);
    EVP_PKEY* key = new_key();
    X509* cert = new_cert(key, "127.0.0.1", ca, ca_key, 2);
    {
        FILE* f = std::fopen(ca_file_.c_str(), "w");
        const bool written = f && PEM_write_X509(f, ca) == 1;
        if (f) std::fclose(f);
        must(written, "cannot write the authority");
    }
    server_ = std::make_unique<httplib::SSLServer>(cert, key);  // copies both
    X509_free(cert);
    EVP_PKEY_free(key);
    X509_free(ca);
    EVP_PKEY_free(ca_key);
    must(server_->is_valid(), "the server does not take it");

    // httplib routes HEAD requests to Get handlers too.
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        ++requests_;
        last_method_ = req.method;
        res.status = status_;
        // The header map is a multimap, so equal Date entries are all kept.
        for (const auto& d : dates_)
            res.headers.emplace("Date", d);
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())  // stop() misses a server that has not begun
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsServer::~TlsServer() {
    // join() would wait forever if listening were not stopped first.
    server_->stop();
    thread_.join();
    // A destructor must not throw, so a failed removal is dropped.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void TlsServer::set_dates(std::vector<std::string> dates, int status) {
    // One lock covers both, so no answer pairs new dates with an old status.
    std::lock_guard lock(mutex_);
    dates_ = std::move(dates);
    status_ = status;
}

int TlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string TlsServer::last_method() const {
    std::lock_guard lock(mutex_);
    return last_method_;
}
