#include "internal/clean/mac/certs.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "internal/clean/mac/tool_text.h"

namespace sorvo::clean {

namespace {

struct OpenSSLFree {
  void operator()(void* p) const { OPENSSL_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509* p) const { X509_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, OpenSSLFree>;

// The text of a name entry as UTF-8; empty when its value is not a string
// type (OpenSSL checks the encoding while converting, so what comes out is
// valid UTF-8).
std::string entryText(const X509_NAME_ENTRY* entry) {
  unsigned char* raw = nullptr;
  int size = ASN1_STRING_to_UTF8(&raw, X509_NAME_ENTRY_get_data(entry));
  Owned<unsigned char> text(raw);
  if (size < 0 || !text) return {};
  return std::string(reinterpret_cast<const char*>(text.get()), static_cast<std::size_t>(size));
}

std::string firstEntry(const X509_NAME* name, int nid) {
  int at = X509_NAME_get_index_by_NID(name, nid, -1);
  return at < 0 ? std::string{} : entryText(X509_NAME_get_entry(name, at));
}

// A name rarely carries two common names; when it does, the last one names
// the most specific entity, as a distinguished name runs from the widest
// part to the narrowest.
std::string commonName(const X509_NAME* name) {
  int last = -1;
  for (int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1); at >= 0;
       at = X509_NAME_get_index_by_NID(name, NID_commonName, at))
    last = at;
  return last < 0 ? std::string{} : entryText(X509_NAME_get_entry(name, last));
}

std::optional<int64_t> unixSeconds(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
  using namespace std::chrono;
  sys_days date = year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                  day{static_cast<unsigned>(tm.tm_mday)};
  return int64_t{date.time_since_epoch().count()} * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 +
         tm.tm_sec;
}

// The keychain names a certificate by the SHA-1 of its DER bytes.
std::optional<std::string> sha1Hex(std::span<const unsigned char> der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha1(), nullptr) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xf]);
  }
  return hex;
}

// A certificate from the bytes of one PEM block; bytes left over after the
// certificate mean the block is not one certificate.
std::optional<Cert> readCert(std::span<const unsigned char> der, std::string_view keychain) {
  const unsigned char* cursor = der.data();
  Owned<X509> x509(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!x509 || cursor != der.data() + der.size()) return std::nullopt;
  auto expires = unixSeconds(X509_get0_notAfter(x509.get()));
  auto sha1 = sha1Hex(der);
  if (!expires || !sha1) return std::nullopt;

  const X509_NAME* subject = X509_get_subject_name(x509.get());
  const X509_NAME* issuer = X509_get_issuer_name(x509.get());
  Cert cert;
  cert.org = firstEntry(subject, NID_organizationName);
  cert.ou = firstEntry(subject, NID_organizationalUnitName);
  cert.iOrg = firstEntry(issuer, NID_organizationName);
  cert.Name = commonName(subject);
  if (cert.Name.empty()) cert.Name = cert.org;
  cert.Issuer = commonName(issuer);
  cert.Keychain = keychain;
  cert.SHA1 = std::move(*sha1);
  cert.Expires = *expires;
  return cert;
}

// Where the line holding pos begins with "-----BEGIN " at or after from,
// or npos.
std::size_t nextBegin(std::string_view text, std::size_t from) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  if (from == 0 && text.starts_with(kBegin)) return 0;
  std::size_t at = text.find("\n" + std::string(kBegin), from == 0 ? 0 : from - 1);
  return at == std::string_view::npos ? at : at + 1;
}

// One block, BEGIN line to END line, as OpenSSL reads it.
void readBlock(std::string_view block, std::string_view keychain, std::vector<Cert>& certs) {
  Owned<BIO> bio(BIO_new_mem_buf(block.data(), static_cast<int>(block.size())));
  if (!bio) return;
  char* rawName = nullptr;
  char* rawHeader = nullptr;
  unsigned char* rawData = nullptr;
  long length = 0;
  int ok = PEM_read_bio(bio.get(), &rawName, &rawHeader, &rawData, &length);
  Owned<char> name(rawName), header(rawHeader);
  Owned<unsigned char> data(rawData);
  if (ok == 1 && std::string_view(name.get()) == "CERTIFICATE" && length >= 0)
    if (auto cert = readCert({data.get(), static_cast<std::size_t>(length)}, keychain))
      certs.push_back(std::move(*cert));
}

// The blocks are found here rather than by OpenSSL, which reads a block that
// lacks its END line on into the next one and so loses a good certificate
// after a damaged one. A block runs from its BEGIN line to the first END line
// after it; when another BEGIN line comes first, the block is damaged and
// the reading starts again at that line. Each byte is thus handed to OpenSSL
// at most once.
void readBlocks(std::string_view pem, std::string_view keychain, std::vector<Cert>& certs) {
  // A memory BIO holds at most INT_MAX bytes; far more than any keychain
  // prints, and a cut text loses only its last block.
  pem = pem.substr(0, std::min<std::size_t>(pem.size(), INT_MAX));
  for (std::size_t begin = nextBegin(pem, 0); begin != std::string_view::npos;) {
    std::size_t end = pem.find("\n-----END ", begin);
    if (end == std::string_view::npos) return;
    std::size_t next = nextBegin(pem, begin + 1);
    if (next < end) {
      begin = next;
      continue;
    }
    std::size_t lineEnd = pem.find('\n', end + 1);
    lineEnd = lineEnd == std::string_view::npos ? pem.size() : lineEnd + 1;
    readBlock(pem.substr(begin, lineEnd - begin), keychain, certs);
    begin = nextBegin(pem, lineEnd);
  }
}

}  // namespace

std::vector<Cert> parseCerts(std::string_view pem, std::string_view keychain) noexcept {
  std::vector<Cert> certs;
  guardedParse([&] { readBlocks(pem, keychain, certs); });
  // Failed reads leave their reasons on this thread's error queue, where they
  // would confuse the next OpenSSL caller.
  ERR_clear_error();
  return certs;
}

}  // namespace sorvo::clean
