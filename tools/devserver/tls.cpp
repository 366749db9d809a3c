/*
 * Makes a CA and a server certificate with OpenSSL and writes them out as PEM. make_tls_files
 * needs both keys first, then the self-signed CA, then the server certificate, which takes its
 * issuer name, signature and key identifier from the CA. Unique pointers with OpenSSL's own free
 * functions hold the keys and certificates, so an early return releases them. The CA key is never
 * written: it is gone once the function returns, and nothing more can be signed under that CA.
 */
#include "tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace devserver {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Takes the oldest entry off OpenSSL's error queue for this thread, so it has to be called on the
// thread where the failure happened.
std::string openssl_error(const std::string& what) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return what + ": " + text;
}

// The pointer is null when OpenSSL cannot make the key; make_tls_files tests for that before using
// either key.
Key new_key() {
  return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // The values are given as config-style text but there is no config file behind them, hence the
  // "nodb" context. Issuer and subject are set because "hash" reads the subject's public key and
  // "keyid" reads the issuer's key identifier.
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  // X509_add_ext stores a copy, so the extension made here is freed whether or not adding it
  // worked. The -1 appends it at the end.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for `key` named `common_name`; self-signed when `issuer` is null.
Cert new_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
              bool authority) {
  Cert cert(X509_new(), X509_free);
  if (!cert) return cert;
  std::uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  // The shift drops one bit, so the serial stays below 2^63 and fits eight bytes as a positive
  // ASN.1 integer.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
  // Valid from one day ago, so that a client whose clock runs somewhat behind still accepts it,
  // until 30 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60 * 24);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Corvane development"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // For a self-signed certificate the signer is the certificate itself, so its subject must be
  // filled in before it is copied as the issuer name.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

  // The chain stops at the first extension that fails. The public key is already set by now, which
  // "hash" needs, and the CA's subject key identifier must exist before a server certificate can
  // refer to it with "keyid:always".
  const bool extended =
      authority
          ? add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                add_extension(cert.get(), signer, NID_subject_key_identifier, "hash")
          : add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
                add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
                add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
                add_extension(cert.get(), signer, NID_subject_alt_name,
                              "IP:127.0.0.1,DNS:localhost") &&
                add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (!extended) return Cert(nullptr, X509_free);
  // Signing comes last because the signature covers all the fields and extensions set above.
  // X509_sign returns the signature's length, and 0 means failure.
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    return Cert(nullptr, X509_free);
  }
  return cert;
}

// Writes the certificate when `cert` is given and otherwise the private key, unencrypted, so a
// caller passes one of the two and null for the other.
bool write_pem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written =
      cert != nullptr ? PEM_write_X509(out, cert) == 1
                      : PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose stands first so that the file is closed even after a failed write; its result counts
  // too, since buffered bytes may only reach the disk here.
  return std::fclose(out) == 0 && written;
}

}  // namespace

std::expected<TlsFiles, std::string> make_tls_files(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("create " + folder.string() + ": " + ec.message());

  Key ca_key = new_key();
  Key server_key = new_key();
  if (!ca_key || !server_key) return std::unexpected(openssl_error("make a key"));
  Cert ca = new_cert(ca_key.get(), "Corvane development CA", nullptr, nullptr, true);
  if (!ca) return std::unexpected(openssl_error("make the CA certificate"));
  Cert server = new_cert(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false);
  if (!server) return std::unexpected(openssl_error("make the server certificate"));

  TlsFiles files{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  if (!write_pem(files.ca_cert, ca.get(), nullptr) ||
      !write_pem(files.server_cert, server.get(), nullptr) ||
      !write_pem(files.server_key, nullptr, server_key.get())) {
    return std::unexpected("write the certificates into " + folder.string());
  }
  return files;
}

}  // namespace devserver
