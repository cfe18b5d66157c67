/*
 * Makes and loads the TLS identity of a server that answers on localhost. EnsureTlsMaterial goes
 * first: it keeps the PEM files of a directory if they still serve, or else builds a CA and a
 * server certificate in memory, signs both with the CA's key and writes them out. NewServerContext
 * then reads the certificate and key from the paths it returned. Keys and certificates sit in
 * owning pointers, so a failure halfway, thrown as std::runtime_error, frees what was built.
 */
#include "SandboxTls.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace QD::Sandbox {

namespace {

struct TFreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TFreeCert {
  void operator()(X509* c) const { X509_free(c); }
};
struct TCloseFile {
  void operator()(FILE* f) const { std::fclose(f); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFreeKey>;
using TCert = std::unique_ptr<X509, TFreeCert>;
using TFile = std::unique_ptr<FILE, TCloseFile>;

// Reports the oldest entry of OpenSSL's per-thread error queue and empties the rest, so that a
// later failure does not show a leftover of this one.
[[noreturn]] void OpenSslFailure(const std::string& what) {
  char detail[256] = "";
  ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
  ERR_clear_error();
  throw std::runtime_error("TLS set-up failed (" + what + "): " + detail);
}

// For calls that return exactly 1 on success. X509_sign returns the signature's length instead, so
// its callers test for <= 0.
void Check(int ok, const char* what) {
  if (ok != 1) OpenSslFailure(what);
}

TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"));
  if (!key) OpenSslFailure("key generation");
  return key;
}

// The context names subject and issuer because some values are computed from them: "hash" from the
// subject's public key, "keyid:always" from the issuer's key identifier. Both must be in place
// before the call. X509_add_ext stores a copy, so `ext` is freed before the result is checked and
// a throw leaks nothing.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) OpenSslFailure(std::string("extension ") + value);
  const int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  Check(added, "add extension");
}

// Returns an unsigned certificate; the caller adds extensions and signs it. With a null `issuer`
// the certificate names itself as issuer, as a root does.
TCert NewCert(EVP_PKEY* key, const char* commonName, long days, X509* issuer) {
  TCert cert(X509_new());
  if (!cert) OpenSslFailure("certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  Check(X509_set_version(cert.get(), 2), "version");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  if (!serial) OpenSslFailure("serial");
  // 127 random bits stay positive and fit in 16 bytes, within the 20 that X.509 allows a serial.
  Check(BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial");
  if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
    OpenSslFailure("serial");
  }
  // An hour of slack for clocks that disagree a little.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400L)) {
    OpenSslFailure("validity");
  }
  X509_NAME* name = X509_get_subject_name(cert.get());
  Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("asaas-sandbox"), -1, -1,
                                   0),
        "subject");
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0),
        "subject");
  Check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name), "issuer");
  Check(X509_set_pubkey(cert.get(), key), "public key");
  return cert;
}

// Writes beside the target and renames over it, so a reader finds either the old file or the
// complete new one. `write` returns 1 on success, like the PEM_write functions.
void WritePem(const std::filesystem::path& path, bool secret,
              const std::function<int(FILE*)>& write) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, secret ? 0600 : 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + temporary.string());
  TFile file(fdopen(fd, "w"));
  // fdopen takes over the descriptor only when it succeeds; on failure it is still ours to close.
  if (!file) {
    ::close(fd);
    throw std::runtime_error("cannot write " + temporary.string());
  }
  // The flush brings out write errors that buffering would hide until after the rename.
  if (write(file.get()) != 1 || std::fflush(file.get()) != 0) {
    OpenSslFailure("writing " + path.string());
  }
  file.reset();
  std::filesystem::rename(temporary, path);
}

// False for a file that is missing, unreadable as PEM or within 24 hours of expiry: a certificate
// with 23 hours left is replaced. X509_cmp_time returns 0 on error, which also counts as not
// valid.
bool StillValid(const std::filesystem::path& certPath) {
  TFile file(std::fopen(certPath.c_str(), "r"));
  if (!file) return false;
  TCert cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
  if (!cert) {
    ERR_clear_error();
    return false;
  }
  std::time_t tomorrow = std::time(nullptr) + 86400;
  return X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
}

}  // namespace

TTlsFiles EnsureTlsMaterial(const std::string& dir) {
  namespace fs = std::filesystem;
  const fs::path root = fs::absolute(dir);
  // Permissions are set only on a directory made here; an existing one keeps its own.
  if (!fs::exists(root)) {
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
  }
  TTlsFiles files{(root / "ca.pem").string(), (root / "server.pem").string(),
                  (root / "server-key.pem").string()};
  // One lost file renews the whole set, as the CA's key is not there to sign a replacement. The
  // CA's date needs no check: made together with the server certificate, it lasts 1825 days
  // against 397.
  if (fs::exists(files.CaFile) && fs::exists(files.KeyFile) && StillValid(files.CertFile)) {
    return files;
  }

  TKey caKey = NewKey();
  TCert ca = NewCert(caKey.get(), "asaas-sandbox local CA", 5 * 365, nullptr);
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the extensions.
  if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0) OpenSslFailure("signing the CA");

  TKey serverKey = NewKey();
  TCert server = NewCert(serverKey.get(), "localhost", 397, ca.get());
  AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  AddExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
  AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0) OpenSslFailure("signing");

  // The CA's key is not kept: nothing else will ever be signed with it.
  WritePem(files.KeyFile, true, [&](FILE* f) {
    return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  WritePem(files.CertFile, false, [&](FILE* f) { return PEM_write_X509(f, server.get()); });
  WritePem(files.CaFile, false, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
  return files;
}

void TFreeSslContext::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

TSslContext NewServerContext(const TTlsFiles& tls) {
  TSslContext context(SSL_CTX_new(TLS_server_method()));
  if (!context) OpenSslFailure("server context");
  SSL_CTX* ctx = context.get();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(
      ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // A write may finish in part, and a retry may pass the same bytes from another address.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx, tls.CertFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, tls.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    throw std::runtime_error("the server certificate or key in " + tls.CertFile +
                             " cannot be used");
  }
  return context;
}

}  // namespace QD::Sandbox
