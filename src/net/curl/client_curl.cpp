// The client on libcurl. Easy handles are kept in a pool and reset between
// requests, so that connections and TLS sessions are reused without sharing a
// handle between threads.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/backend.h"
#include "net/curl/curl_library.h"
#include "net/receiver.h"
#include "net/status.h"
#include "net/url.h"
#include "platform/files.h"

namespace corvane::net {
namespace {

// The extra CA certificates of a development build, read once when the client
// is built so that a bad file fails the building rather than each request.
class ExtraCas {
 public:
  ExtraCas() = default;
  ExtraCas(const ExtraCas&) = delete;
  ExtraCas& operator=(const ExtraCas&) = delete;
  ~ExtraCas() {
    for (X509* cert : certs_) ssl_->x509_free(cert);
  }

  std::expected<void, std::string> load(const std::string& file) {
    auto ssl = openssl_functions();
    if (!ssl) return std::unexpected(ssl.error());
    ssl_ = *ssl;
    // Read as every other local file is: a FIFO or device there fails, not blocks.
    auto text = platform::read_file_following_links(file);
    if (!text) return std::unexpected(file + ": " + text.error().message);
    BIO* in = ssl_->bio_new_mem_buf(text->data(), static_cast<int>(text->size()));
    if (in == nullptr) return std::unexpected(file + ": out of memory");
    while (X509* cert = ssl_->pem_read_bio_x509(in, nullptr, nullptr, nullptr)) {
      certs_.push_back(cert);
    }
    ssl_->bio_free(in);
    ssl_->err_clear_error();  // the read that ended the loop leaves an end-of-file error
    if (certs_.empty()) return std::unexpected(file + ": no PEM certificate in the file");
    return {};
  }

  bool empty() const { return certs_.empty(); }

  // Adds the certificates to a connection's store, beside the system's.
  void add_to(SSL_CTX* context) const {
    X509_STORE* store = ssl_->ssl_ctx_get_cert_store(context);
    for (X509* cert : certs_) ssl_->x509_store_add_cert(store, cert);
    ssl_->err_clear_error();  // a certificate already in the store is no failure
  }

 private:
  const OpenSslFunctions* ssl_ = nullptr;  // set once a file is loaded
  std::vector<X509*> certs_;
};

CURLcode add_extra_cas(CURL*, void* ssl_context, void* extra) {
  static_cast<const ExtraCas*>(extra)->add_to(static_cast<SSL_CTX*>(ssl_context));
  return CURLE_OK;
}

// One transfer: the receiver plus the status line and headers of the answer
// being read. The head is handed over only with the first body byte or at the
// end, because a complete head is not yet the final one: an interim 1xx, or a
// proxy's "200 Connection established" before the tunnelled answer, is
// followed by another status line, which starts the head again.
struct Transfer {
  explicit Transfer(const Request& request) : receiver(request) {}
  Receiver receiver;
  std::optional<Status> status;
  std::vector<Header> headers;
  bool head_complete = false;  // its blank line has come
  bool stopped_by_receiver = false;
};

// False when the receiver stops the transfer at the head.
bool hand_over_head(Transfer& transfer) {
  if (transfer.receiver.has_head() || !transfer.head_complete) return true;
  if (!transfer.receiver.head(*transfer.status, std::move(transfer.headers))) {
    transfer.stopped_by_receiver = true;
    return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer.receiver.has_head()) return n;  // trailers
  std::string_view line(data, n);
  if (auto status = parse_status_line(line)) {
    transfer.status = std::move(status);
    transfer.headers.clear();
    transfer.head_complete = false;
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    transfer.head_complete = transfer.status && transfer.status->code >= 200;
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || transfer.head_complete) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  transfer.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!hand_over_head(transfer)) return 0;
  if (!transfer.receiver.piece(std::string_view(data, n))) {
    transfer.stopped_by_receiver = true;
    return 0;
  }
  return n;
}

ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::timeout;
    case CURLE_PARTIAL_FILE:
      return ErrorKind::truncated;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ErrorKind::request;
    default:
      return ErrorKind::transport;
  }
}

class CurlClient final : public Client {
 public:
  CurlClient(const CurlFunctions& curl, std::string user_agent, std::string proxy)
      : curl_(curl), user_agent_(std::move(user_agent)), proxy_(std::move(proxy)) {}
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;
  ~CurlClient() override {
    for (CURL* handle : idle_) curl_.easy_cleanup(handle);
  }

  ExtraCas& extra_cas() { return extra_cas_; }

  Result send(const Request& request) override {
    if (auto problem = request_problem(request)) {
      return std::unexpected(Error{ErrorKind::request, *problem, std::nullopt, 0});
    }
    CURL* handle = acquire();
    if (handle == nullptr) {
      return std::unexpected(Error{ErrorKind::build, "no transfer handle", std::nullopt, 0});
    }
    auto result = perform(handle, request);
    release(handle);
    return result;
  }

 private:
  Result perform(CURL* handle, const Request& request) {
    Transfer transfer(request);
    char message[CURL_ERROR_SIZE] = {};
    curl_slist* headers = header_list(request);
    configure(handle, request, headers, transfer, message);
    const CURLcode code = curl_.easy_perform(handle);
    curl_.slist_free_all(headers);
    hand_over_head(transfer);  // an answer without a body, or one cut before it

    if (transfer.stopped_by_receiver) return std::unexpected(transfer.receiver.stop_error());
    if (code != CURLE_OK) {
      std::string text = message[0] != '\0' ? message : curl_.easy_strerror(code);
      return std::unexpected(transfer.receiver.failure(kind_of(code), std::move(text)));
    }
    return transfer.receiver.finish();
  }

  curl_slist* header_list(const Request& request) const {
    curl_slist* list = nullptr;
    const auto add = [this, &list](const std::string& line) {
      list = curl_.slist_append(list, line.c_str());
    };
    for (const auto& h : request.headers) add(h.name + ": " + h.value);
    if (!request.bearer.empty()) add("Authorization: Bearer " + request.bearer);
    if (request.body && !request.content_type.empty()) add("Content-Type: " + request.content_type);
    // Small bodies need no "100 Continue" round trip.
    add("Expect:");
    return list;
  }

  void configure(CURL* h, const Request& request, curl_slist* headers, Transfer& transfer,
                 char* message) const {
    curl_.easy_setopt(h, CURLOPT_URL, wire_url(request.url).c_str());  // curl copies option strings
    // The path goes out as the caller made it: no dot segments taken away.
    curl_.easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A proxy's answer to CONNECT is no answer of the server's.
    curl_.easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!proxy_.empty()) curl_.easy_setopt(h, CURLOPT_PROXY, proxy_.c_str());
    curl_.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_.easy_setopt(h, CURLOPT_USERAGENT, user_agent_.c_str());
    curl_.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_.easy_setopt(h, CURLOPT_ERRORBUFFER, message);
    curl_.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_.easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (!extra_cas_.empty()) {
      curl_.easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_cas);
      curl_.easy_setopt(h, CURLOPT_SSL_CTX_DATA, &extra_cas_);
    }
    if (request.range) {
      const auto first = request.range->start;
      const auto last = first + request.range->length - 1;
      const std::string value = std::to_string(first) + "-" + std::to_string(last);
      curl_.easy_setopt(h, CURLOPT_RANGE, value.c_str());  // curl copies option strings
    }
    if (request.method == Method::post) {
      const std::string& body = request.body ? *request.body : empty_body_;
      curl_.easy_setopt(h, CURLOPT_POST, 1L);
      curl_.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_.easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
  }

  CURL* acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_.easy_init();
  }

  void release(CURL* handle) {
    // A reset keeps the handle's live connections and caches for the next request.
    curl_.easy_reset(handle);
    std::lock_guard lock(mutex_);
    idle_.push_back(handle);
  }

  const CurlFunctions& curl_;
  std::string user_agent_;
  std::string proxy_;
  ExtraCas extra_cas_;
  const std::string empty_body_;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

}  // namespace

std::expected<std::unique_ptr<Client>, std::string> build_platform_client(
    const ClientOptions& options) {
  auto functions = curl_functions();
  if (!functions) return std::unexpected("HTTP client: " + functions.error());
  const CurlFunctions& curl = **functions;
  const CURLcode init = curl.global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) {
    return std::unexpected(std::string("HTTP client: ") + curl.easy_strerror(init));
  }
  auto client = std::make_unique<CurlClient>(curl, options.user_agent, options.proxy);
  if (!options.extra_ca_file.empty()) {
    const curl_version_info_data* info = curl.version_info(CURLVERSION_NOW);
    const bool openssl = info->ssl_version != nullptr && std::strstr(info->ssl_version, "OpenSSL");
    if (!openssl) return std::unexpected(std::string("HTTP client: extra CA needs OpenSSL"));
    if (auto loaded = client->extra_cas().load(options.extra_ca_file); !loaded) {
      return std::unexpected("HTTP client: CA file " + loaded.error());
    }
  }
  return client;
}

}  // namespace corvane::net
