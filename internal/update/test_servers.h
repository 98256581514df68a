#pragma once
// Real servers for the updater's tests: a plain-HTTP one on 127.0.0.1 (debug
// mode's local addresses) and an HTTPS one whose certificate, for the real
// site and download host names, is signed by a certificate authority made
// here for this run only. The client reaches it through TestTLS alone.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "internal/clean/test_support.h"
#include "internal/update/address.h"
#include "internal/update/http.h"

namespace sorvo::update::testing {

using clean::testing::TempDir;

// Every name the HTTPS server answers for: the maker's hosts and one that
// stands for an attacker's.
inline std::vector<std::string> servedHosts() {
  std::vector<std::string> hosts = kDownloadHosts;
  for (const std::string& h : kSiteHosts) hosts.push_back("www." + h);
  hosts.push_back("evil.example");
  return hosts;
}

// A throwaway certificate authority and a server certificate it signed.
class TestPKI {
 public:
  explicit TestPKI(const TempDir& dir) : caFile(dir / "ca.pem"), certFile(dir / "cert.pem"), keyFile(dir / "key.pem") {
    Key caKey = newKey(), key = newKey();
    Cert ca = newCert(caKey.get(), "Sorvo Test CA", nullptr);
    add(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    sign(ca.get(), caKey.get());
    Cert leaf = newCert(key.get(), "localhost", ca.get());
    std::string san = "IP:127.0.0.1,DNS:localhost";
    for (const std::string& h : servedHosts()) san += ",DNS:" + h;
    add(leaf.get(), ca.get(), NID_subject_alt_name, san);
    add(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    sign(leaf.get(), caKey.get());
    writePEM(caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
    writePEM(certFile, [&](FILE* f) { return PEM_write_X509(f, leaf.get()); });
    writePEM(keyFile, [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  }

  const std::string caFile, certFile, keyFile;

 private:
  using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

  static Key newKey() {
    Key k(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!k) throw std::runtime_error("EVP_EC_gen");
    return k;
  }
  static Cert newCert(EVP_PKEY* key, const char* cn, X509* issuer) {
    Cert c(X509_new(), &X509_free);
    static long serial = 1;
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(c.get(), key);
    return c;
  }
  static void add(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("X509V3_EXT_conf_nid");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  static void sign(X509* cert, EVP_PKEY* key) {
    if (X509_sign(cert, key, EVP_sha256()) <= 0) throw std::runtime_error("X509_sign");
  }
  template <class F>
  static void writePEM(const std::string& path, F write) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f || !write(f)) throw std::runtime_error("PEM write " + path);
    std::fclose(f);
  }
};

// An httplib server on 127.0.0.1 and a free port, serving on its own thread
// until destroyed. Handlers that wait should watch stopping().
class TestServer {
 public:
  // Plain HTTP.
  TestServer() : srv_(std::make_unique<httplib::Server>()) {}
  // HTTPS with the PKI's certificate.
  explicit TestServer(const TestPKI& pki)
      : srv_(std::make_unique<httplib::SSLServer>(pki.certFile.c_str(), pki.keyFile.c_str())), tls_(true) {}
  ~TestServer() {
    stopping_ = true;
    srv_->stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& routes() { return *srv_; }
  bool stopping() const { return stopping_; }

  // Starts serving; call after the routes are set.
  void start() {
    port_ = srv_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("bind");
    thread_ = std::thread([this] { srv_->listen_after_bind(); });
    // stop() does nothing to a server not yet running, so wait for it.
    while (!srv_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  int port() const { return port_; }
  // The address of path: on 127.0.0.1 for plain HTTP, on host for HTTPS.
  std::string url(const std::string& path, const std::string& host = "dl.sorvo.app") const {
    return tls_ ? "https://" + host + path : "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // What the client needs to reach the HTTPS server under the real names.
  http::TestTLS trust(const TestPKI& pki) const {
    http::TestTLS t{pki.caFile, {}};
    for (const std::string& h : servedHosts()) t.connectTo.push_back(h + ":443:127.0.0.1:" + std::to_string(port_));
    return t;
  }

 private:
  std::unique_ptr<httplib::Server> srv_;
  bool tls_ = false;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace sorvo::update::testing
