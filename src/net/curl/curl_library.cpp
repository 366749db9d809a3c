/*
 * Fills the two function tables by looking symbols up at run time, through a chain of `find` calls
 * that ends in `answer`. The first failure, in loading or in a lookup, turns the later steps into
 * no-ops and comes out as the error text. Tables and outcomes are function-local statics, so
 * concurrent first callers get one initialization, and a failure is kept for later calls rather
 * than tried again.
 */
#include "net/curl/curl_library.h"

#include "platform/library.h"

namespace corvane::net {
namespace {

// Looks up every function, or names the first one missing.
class Library {
 public:
  explicit Library(const char* name) : name_(name) {
    auto loaded = platform::load_library(name);
    if (loaded) {
      handle_ = *loaded;
    } else {
      problem_ = loaded.error().text();
    }
  }

  template <typename Function>
  Library& find(const char* symbol, Function& out) {
    // Keeps the first problem from being overwritten, and keeps a handle that was never loaded
    // from being searched.
    if (!problem_.empty()) return *this;
    out = reinterpret_cast<Function>(platform::library_symbol(handle_, symbol));
    if (out == nullptr) problem_ = std::string(name_) + " has no " + symbol;
    return *this;
  }

  // The pointer returned is to the caller's own table, so that table must outlive every user of
  // it; both callers pass a static.
  template <typename Functions>
  std::expected<const Functions*, std::string> answer(const Functions& functions) const {
    if (!problem_.empty()) return std::unexpected(problem_);
    return &functions;
  }

 private:
  const char* name_;
  void* handle_ = nullptr;
  std::string problem_;
};

}  // namespace

std::expected<const CurlFunctions*, std::string> curl_functions() {
  static CurlFunctions f;
  static const auto loaded = Library(CORVANE_LIBCURL)
                                 .find("curl_global_init", f.global_init)
                                 .find("curl_easy_init", f.easy_init)
                                 .find("curl_easy_setopt", f.easy_setopt)
                                 .find("curl_easy_perform", f.easy_perform)
                                 .find("curl_easy_reset", f.easy_reset)
                                 .find("curl_easy_cleanup", f.easy_cleanup)
                                 .find("curl_easy_strerror", f.easy_strerror)
                                 .find("curl_slist_append", f.slist_append)
                                 .find("curl_slist_free_all", f.slist_free_all)
                                 .find("curl_version_info", f.version_info)
                                 .answer(f);
  return loaded;
}

std::expected<const OpenSslFunctions*, std::string> openssl_functions() {
  static OpenSslFunctions f;
  static const auto loaded = [] {
    // One table is filled from two libraries: `answer` here only reports whether the first half
    // succeeded, and the table is complete once the second chain has run too.
    auto crypto = Library(CORVANE_LIBCRYPTO)
                      .find("BIO_new_mem_buf", f.bio_new_mem_buf)
                      .find("BIO_free", f.bio_free)
                      .find("PEM_read_bio_X509", f.pem_read_bio_x509)
                      .find("X509_free", f.x509_free)
                      .find("ERR_clear_error", f.err_clear_error)
                      .find("X509_STORE_add_cert", f.x509_store_add_cert)
                      .answer(f);
    if (!crypto) return crypto;
    return Library(CORVANE_LIBSSL)
        .find("SSL_CTX_get_cert_store", f.ssl_ctx_get_cert_store)
        .answer(f);
  }();
  return loaded;
}

}  // namespace corvane::net
