// libcurl and the OpenSSL it runs on are loaded when the HTTP client is first
// built, not when the program starts: most runs of the program (a call that
// reads or changes the settings, a scan, the uninstaller's sign-out without a
// session) send no request, and loading the two, with the twenty-odd
// libraries libcurl needs, was half of such a run's start.
#pragma once

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <expected>
#include <string>

namespace corvane::net {

// The functions of libcurl the client calls.
struct CurlFunctions {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_version_info) version_info = nullptr;
};

// The functions of OpenSSL that add a development build's extra CA.
struct OpenSslFunctions {
  decltype(&BIO_new_mem_buf) bio_new_mem_buf = nullptr;
  decltype(&BIO_free) bio_free = nullptr;
  decltype(&PEM_read_bio_X509) pem_read_bio_x509 = nullptr;
  decltype(&X509_free) x509_free = nullptr;
  decltype(&ERR_clear_error) err_clear_error = nullptr;
  decltype(&SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
  decltype(&X509_STORE_add_cert) x509_store_add_cert = nullptr;
};

// Each loaded once, by the library names the build was linked against, and
// kept to the end of the process; the reason when it cannot be had.
std::expected<const CurlFunctions*, std::string> curl_functions();
std::expected<const OpenSslFunctions*, std::string> openssl_functions();

}  // namespace corvane::net
