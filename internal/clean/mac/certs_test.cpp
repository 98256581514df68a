#include "internal/clean/mac/certs.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "internal/clean/tools/security.h"
#include "internal/i18n/i18n.h"
#include "internal/proc/proc.h"

namespace sorvo::clean {
namespace {

// Test certificates are made here, at test time, with one shared key.
EVP_PKEY* testKey() {
  static std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                                 EVP_PKEY_free);
  return key.get();
}

struct Entry {
  int nid;
  std::string value;
  int type = V_ASN1_UTF8STRING;  // a plain type: stored as given, without length rules
};

struct CertPlan {
  std::vector<Entry> subject = {};
  std::vector<Entry> issuer = {};  // empty: self-issued
  int64_t notAfter = 1893456000;       // 2030-01-01 00:00:00 UTC
};

void addEntries(X509_NAME* name, const std::vector<Entry>& entries) {
  for (const auto& e : entries)
    ASSERT_EQ(X509_NAME_add_entry_by_NID(name, e.nid, e.type, reinterpret_cast<const unsigned char*>(e.value.data()),
                                         static_cast<int>(e.value.size()), -1, 0),
              1);
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The DER bytes of a signed certificate made to the plan.
std::string makeDER(const CertPlan& plan) {
  std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
  X509_set_version(x509.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 4242);
  X509_gmtime_adj(X509_getm_notBefore(x509.get()), 0);
  ASN1_TIME_set(X509_getm_notAfter(x509.get()), static_cast<time_t>(plan.notAfter));
  addEntries(X509_get_subject_name(x509.get()), plan.subject);
  addEntries(X509_get_issuer_name(x509.get()), plan.issuer.empty() ? plan.subject : plan.issuer);
  X509_set_pubkey(x509.get(), testKey());
  EXPECT_GT(X509_sign(x509.get(), testKey(), EVP_sha256()), 0);
  unsigned char* der = nullptr;
  int size = i2d_X509(x509.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

// A PEM block of any type around any bytes.
std::string pemBlock(const char* type, std::string_view bytes) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio(bio.get(), type, "", reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<long>(bytes.size()));
  return bioText(bio.get());
}

std::string certPEM(const CertPlan& plan) { return pemBlock("CERTIFICATE", makeDER(plan)); }

auto namesOf(const Cert& c) { return std::tie(c.Name, c.Issuer, c.org, c.ou, c.iOrg); }

TEST(ParseCerts, ReadsSubjectAndIssuerNames) {
  using Names = std::tuple<std::string, std::string, std::string, std::string, std::string>;
  struct Case {
    const char* name;
    CertPlan plan;
    Names want;  // Name, Issuer, org, ou, iOrg
  } cases[] = {
      {"self-signed with CN, O and OU",
       {{{NID_commonName, "Example Root CA"}, {NID_organizationName, "Example Org"},
         {NID_organizationalUnitName, "Security"}}},
       {"Example Root CA", "Example Root CA", "Example Org", "Security", "Example Org"}},
      {"no CN: the first organisation names it",
       {{{NID_organizationName, "Only Org"}, {NID_organizationName, "Second Org"},
         {NID_organizationalUnitName, "Unit A"}, {NID_organizationalUnitName, "Unit B"}},
        {{NID_commonName, "Issuer CA"}, {NID_organizationName, "Issuer Org"}}},
       {"Only Org", "Issuer CA", "Only Org", "Unit A", "Issuer Org"}},
      {"empty CN", {{{NID_commonName, ""}, {NID_organizationName, "Org"}}}, {"Org", "", "Org", "", "Org"}},
      {"two CNs: the last one", {{{NID_commonName, "Outer"}, {NID_commonName, "Inner"}}},
       {"Inner", "Inner", "", "", ""}},
      {"BMPString CN", {{{NID_commonName, std::string("\xD5\x5C\xAE\x00", 4), V_ASN1_BMPSTRING}}},
       {"\xED\x95\x9C\xEA\xB8\x80", "\xED\x95\x9C\xEA\xB8\x80", "", "", ""}},
      {"empty names", {}, {"", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    auto certs = parseCerts(certPEM(c.plan), "login");
    ASSERT_EQ(certs.size(), 1u) << c.name;
    EXPECT_EQ(namesOf(certs[0]), c.want) << c.name;
    EXPECT_EQ(certs[0].Keychain, "login") << c.name;
    EXPECT_EQ(certs[0].Vendor, "") << c.name;
  }
}

TEST(ParseCerts, ExpiresInUnixSeconds) {
  for (int64_t notAfter : {int64_t{1893456000},     // UTCTime
                           int64_t{2524608000},     // 2050: GeneralizedTime
                           int64_t{253402300799},   // 9999-12-31 23:59:59
                           int64_t{-315619200}}) {  // 1960
    auto certs = parseCerts(certPEM({{{NID_commonName, "t"}}, {}, notAfter}), "system");
    ASSERT_EQ(certs.size(), 1u) << notAfter;
    EXPECT_EQ(certs[0].Expires, notAfter);
  }
}

// The fingerprint as the openssl tool prints it, when the tool is there, else
// a digest of the DER bytes taken here.
std::string referenceSHA1(const std::string& pem, const std::string& der) {
  const std::string tool = "/usr/bin/openssl";
  if (access(tool.c_str(), X_OK) == 0) {
    std::filesystem::path file = std::filesystem::path(testing::TempDir()) /
                                 ("sorvo-cert-" + std::to_string(getpid()) + ".pem");
    std::ofstream(file) << pem;
    proc::Output out = proc::Run({tool, {"x509", "-in", file.string(), "-noout", "-fingerprint", "-sha1"},
                                  std::chrono::seconds(20)});
    std::filesystem::remove(file);
    EXPECT_TRUE(out.succeeded()) << out.out;
    std::string hex;
    for (char ch : out.out.substr(out.out.find('=') + 1))
      if (std::isxdigit(static_cast<unsigned char>(ch))) hex.push_back(static_cast<char>(std::toupper(ch)));
    return hex;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  EVP_Q_digest(nullptr, "SHA1", nullptr, der.data(), der.size(), digest, &size);
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", digest[i]);
    hex += two;
  }
  return hex;
}

TEST(ParseCerts, SHA1IsTheFingerprintOfTheDERBytes) {
  std::string der = makeDER({{{NID_commonName, "Fingerprinted"}}});
  std::string pem = pemBlock("CERTIFICATE", der);
  auto certs = parseCerts(pem, "system");
  ASSERT_EQ(certs.size(), 1u);
  std::string want = referenceSHA1(pem, der);
  ASSERT_EQ(want.size(), 40u);
  EXPECT_EQ(certs[0].SHA1, want);
}

// What the keychain tool prints for "-a -Z -p": two hash lines before each
// block. Among good certificates sit blocks that must be passed over.
TEST(ParseCerts, PassesOverWhatIsNotACertificate) {
  const std::string first = makeDER({{{NID_commonName, "First"}}});
  const std::string second = makeDER({{{NID_commonName, "Second"}}});
  std::string damaged = pemBlock("CERTIFICATE", second);
  damaged[damaged.size() / 2] = '*';
  // OpenSSL refuses to make a name that is not UTF-8, so spoil a made one.
  std::string badUTF8 = makeDER({{{NID_commonName, "bad Z"}}});
  for (std::size_t at = badUTF8.find("bad Z"); at != std::string::npos; at = badUTF8.find("bad Z", at))
    badUTF8[at + 4] = '\xff';
  std::unique_ptr<BIO, decltype(&BIO_free)> key(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PUBKEY(key.get(), testKey());
  const std::string hashes =
      "SHA-256 hash: 0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0\n"
      "SHA-1 hash: 0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C\n";
  const std::string text = hashes + pemBlock("CERTIFICATE", first) +   //
                           hashes + bioText(key.get()) +                // another block type
                           hashes + pemBlock("TRUSTED CERTIFICATE", second) +
                           hashes + damaged +                           // not Base64
                           hashes + pemBlock("CERTIFICATE", badUTF8) +
                           hashes + pemBlock("CERTIFICATE", first.substr(0, first.size() - 9)) +
                           hashes + pemBlock("CERTIFICATE", first + std::string("\0\0", 2)) +
                           hashes + pemBlock("CERTIFICATE", "") +       //
                           hashes + pemBlock("CERTIFICATE", second) +   //
                           hashes + pemBlock("CERTIFICATE", first).substr(0, 200);  // cut short

  std::string crlf;
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  for (const std::string& variant : {text, crlf}) {
    auto certs = parseCerts(variant, "login");
    ASSERT_EQ(certs.size(), 2u);
    EXPECT_EQ(certs[0].Name, "First");
    EXPECT_EQ(certs[1].Name, "Second");
    EXPECT_EQ(ERR_peek_error(), 0u) << "error queue left behind";
  }
  EXPECT_TRUE(parseCerts("", "login").empty());
  EXPECT_TRUE(parseCerts(hashes + "no blocks at all\n", "login").empty());
}

// A block cut off before its END line (or whose END line names another type)
// is passed over without taking the certificate after it along.
TEST(ParseCerts, DamagedBlockDoesNotHideTheNextOne) {
  const std::string good = certPEM({{{NID_commonName, "Good"}}});
  const std::string cut = certPEM({{{NID_commonName, "Cut"}}}).substr(0, 120) + "\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"block cut short", cut + good},
      {"BEGIN line alone", "-----BEGIN CERTIFICATE-----\n" + good},
      {"two cut blocks", cut + cut + good + cut},
      {"END line of another type", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END FOO-----\n" + good},
  };
  for (const auto& c : cases) {
    auto certs = parseCerts(c.text, "system");
    ASSERT_EQ(certs.size(), 1u) << c.name;
    EXPECT_EQ(certs[0].Name, "Good") << c.name;
  }
}

// What "security find-certificate -p" prints for a keychain, read and kept
// only where a security program's maker is named.
TEST(SecurityCerts, KeychainPEMKeepsTheMakersCertificates) {
  i18n::Set("ko");
  const std::string pem =
      certPEM({{{NID_commonName, "127.0.0.1"}}, {{NID_commonName, "Veraport-CA"}, {NID_organizationName, "Wizvera"}}}) +
      certPEM({{{NID_commonName, "Example Root CA"}}}) +
      certPEM({{{NID_commonName, "localhost"}}, {{NID_commonName, "Unknown Local CA"}}}) +
      certPEM({{{NID_commonName, "AhnLab Safe Transaction ASTxRoot"}}}) +
      certPEM({{{NID_commonName, "Root"}, {NID_organizationalUnitName, "SignKorea NA"}}});
  const auto certs = securityCerts(parseCerts(pem, "system"));
  std::vector<std::pair<std::string, std::string>> got;
  for (const Cert& c : certs) got.emplace_back(c.Vendor, c.Name);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"안랩", "AhnLab Safe Transaction ASTxRoot"}, {"위즈베라", "127.0.0.1"}, {"코스콤", "Root"}}));
  for (const Cert& c : certs) EXPECT_EQ(c.Keychain, "system");
}

}  // namespace
}  // namespace sorvo::clean
