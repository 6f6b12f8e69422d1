#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <thread>

#include "common/net/http.hpp"

namespace bm::http {
namespace {

// A self-signed certificate for 127.0.0.1: valid in form, trusted by nobody.
struct SelfSigned {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  SelfSigned() {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST(HttpTls, UntrustedCertificateIsRefused) {
  SelfSigned cert;
  httplib::SSLServer server(cert.cert, cert.key);
  ASSERT_TRUE(server.is_valid());
  server.Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("secret", "text/plain"); });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto client = Client::create({.connect_timeout = std::chrono::seconds(2), .total_timeout = std::chrono::seconds(5)});
  ASSERT_TRUE(client.has_value());
  auto r = client->send({.url = "https://127.0.0.1:" + std::to_string(port) + "/x", .bearer_token = "tok"});
  server.stop();
  t.join();
  ASSERT_FALSE(r.has_value()) << "a certificate outside the built-in roots must not be accepted";
  EXPECT_TRUE(r.error().text.starts_with("error sending request")) << r.error().text;
  EXPECT_NE(r.error().text.find("certificate"), std::string::npos) << r.error().text;
}

}  // namespace
}  // namespace bm::http
