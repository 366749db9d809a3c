// The client on WinHTTP, in synchronous mode. One session serves every
// request; WinHTTP pools the connections behind it, so threads share
// connections without sharing a request handle.
//
// WinHTTP has time-outs per phase only, so the whole-request time-out is a
// deadline: before each phase the phase's time-outs are set to what is left
// of it, and it is checked again between reads.
//
// An extra CA (development builds) cannot be added to WinHTTP's trust. A
// request first goes out with the system's trust alone; only when its TLS
// handshake fails is it sent again with unknown authorities allowed, and the
// server's chain is then checked against the extra CA at
// WINHTTP_CALLBACK_STATUS_SENDING_REQUEST. A chain that does not end in the
// extra CA fails the request and its answer is never read; the synchronous
// API cannot take the request back from the callback, though, so such a
// server has seen it. Connections of those retries are never reused, and
// they skip the revocation check: the development CA publishes no lists.
//
// Everything else is pinned rather than left to the system's defaults: TLS
// 1.2 or 1.3 only, revocation checked, and the request target sent exactly as
// the core escaped it (WinHTTP would otherwise escape it a second time).
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which must come first.
#include <windows.h>
// After windows.h, which they need.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "net/backend.h"
#include "net/receiver.h"
#include "net/status.h"
#include "net/url.h"
#include "platform/files.h"
#include "platform/win32/text_win32.h"

namespace corvane::net {
namespace {

using platform::win32::to_utf8;
using platform::win32::to_wide;
using Clock = std::chrono::steady_clock;

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

std::string describe(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "the request timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "the server's name cannot be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "cannot connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "the connection was reset or closed";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "the server's answer is not valid HTTP";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "the address cannot be used";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "the server's certificate was refused";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "the TLS handshake failed or the server's certificate was refused";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "the server's certificate comes from an unknown authority";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "the server's certificate does not name this host";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "the server's certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return "the server's certificate is not valid";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "the server's certificate was revoked";
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      return "the revocation of the server's certificate could not be checked";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "out of memory";
    default:
      return "WinHTTP failed";
  }
}

std::string error_text(DWORD code) {
  return describe(code) + " (error " + std::to_string(code) + ")";
}

bool is_tls_failure(DWORD code) {
  return code == ERROR_WINHTTP_SECURE_FAILURE || code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR ||
         code == ERROR_WINHTTP_SECURE_INVALID_CA || code == ERROR_WINHTTP_SECURE_CERT_REV_FAILED;
}

ErrorKind kind_of(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return ErrorKind::timeout;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return ErrorKind::request;
    default:
      return ErrorKind::transport;
  }
}

// The bytes of an IP address literal ("127.0.0.1", "[::1]"), in network
// order; none for a host name.
std::optional<std::vector<BYTE>> ip_literal(std::wstring host) {
  if (host.size() > 2 && host.front() == L'[' && host.back() == L']') {
    host = host.substr(1, host.size() - 2);
  }
  IN_ADDR v4{};
  if (InetPtonW(AF_INET, host.c_str(), &v4) == 1) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&v4);
    return std::vector<BYTE>(bytes, bytes + sizeof v4);
  }
  IN6_ADDR v6{};
  if (InetPtonW(AF_INET6, host.c_str(), &v6) == 1) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&v6);
    return std::vector<BYTE>(bytes, bytes + sizeof v6);
  }
  return std::nullopt;
}

// True when the certificate names `address` among its subject's alternative
// names. Checked here because not every system's TLS policy reads IP entries.
bool names_address(PCCERT_CONTEXT cert, const std::vector<BYTE>& address) {
  const CERT_INFO* info = cert->pCertInfo;
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                           &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (entry.dwAltNameChoice != CERT_ALT_NAME_IP_ADDRESS) continue;
    const CRYPT_DATA_BLOB& ip = entry.IPAddress;
    found = ip.cbData == address.size() && std::memcmp(ip.pbData, address.data(), ip.cbData) == 0;
  }
  LocalFree(names);
  return found;
}

// The extra CA certificates of a development build, read once when the client
// is built so that a bad file fails the building rather than each request.
class ExtraCas {
 public:
  ExtraCas() = default;
  ExtraCas(const ExtraCas&) = delete;
  ExtraCas& operator=(const ExtraCas&) = delete;
  ~ExtraCas() {
    if (store_ != nullptr) CertCloseStore(store_, 0);
  }

  std::expected<void, std::string> load(const std::string& file) {
    auto text = platform::read_file_following_links(file);
    if (!text) return std::unexpected(file + ": " + text.error().message);
    store_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (store_ == nullptr) return std::unexpected(file + ": no certificate store");
    static constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view end = "-----END CERTIFICATE-----";
    int added = 0;
    for (std::size_t at = text->find(begin); at != std::string::npos; at = text->find(begin, at)) {
      const std::size_t stop = text->find(end, at);
      if (stop == std::string::npos) break;
      const std::string block = text->substr(at, stop + end.size() - at);
      at = stop + end.size();
      std::vector<BYTE> der(block.size());
      DWORD size = static_cast<DWORD>(der.size());
      if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        continue;
      }
      if (CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size,
                                           CERT_STORE_ADD_USE_EXISTING, nullptr)) {
        ++added;
      }
    }
    if (added == 0) return std::unexpected(file + ": no PEM certificate in the file");
    return {};
  }

  bool empty() const { return store_ == nullptr; }

  // True when `server`'s chain ends in one of the extra CAs without any other
  // fault, and the certificate names `host`.
  bool trusts(PCCERT_CONTEXT server, const std::wstring& host) const {
    HCERTSTORE pool = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    if (pool == nullptr) return false;
    CertAddStoreToCollection(pool, store_, 0, 0);
    if (server->hCertStore != nullptr) CertAddStoreToCollection(pool, server->hCertStore, 0, 0);

    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {server_auth};
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    const bool built =
        CertGetCertificateChain(nullptr, server, nullptr, pool, &para, 0, nullptr, &chain);
    CertCloseStore(pool, 0);
    if (!built || chain == nullptr) return false;
    const auto address = ip_literal(host);
    const bool named = address ? names_address(server, *address) : passes_tls_policy(chain, host);
    const bool trusted = ends_in_extra_ca(chain) && named;
    CertFreeCertificateChain(chain);
    return trusted;
  }

 private:
  bool ends_in_extra_ca(PCCERT_CHAIN_CONTEXT chain) const {
    // The system does not know the extra CA, so an untrusted root is expected;
    // any other fault (dates, usage, signatures, a partial chain) is not.
    const DWORD allowed = CERT_TRUST_IS_UNTRUSTED_ROOT;
    if ((chain->TrustStatus.dwErrorStatus & ~allowed) != 0) return false;
    if (chain->cChain != 1 || chain->rgpChain[0]->cElement == 0) return false;
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
    if (found == nullptr) return false;
    CertFreeCertificateContext(found);
    return true;
  }

  // The name check of the system's TLS policy; the root is judged apart.
  static bool passes_tls_policy(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host) {
    CERT_CHAIN_CONTEXT copy = *chain;
    copy.TrustStatus.dwErrorStatus = 0;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    std::wstring name = host;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, &copy, &policy, &status) &&
           status.dwError == 0;
  }

  HCERTSTORE store_ = nullptr;
};

// What the status callback of a request sent with unknown authorities
// allowed learns about the server's certificate.
struct CertCheck {
  const ExtraCas* cas = nullptr;
  std::wstring host;
  bool checked = false;
  bool trusted = false;
};

bool server_cert_trusted(HINTERNET request, const CertCheck& check) {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) ||
      cert == nullptr) {
    return false;
  }
  const bool trusted = check.cas->trusts(cert, check.host);
  CertFreeCertificateContext(cert);
  return trusted;
}

void CALLBACK on_status(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || context == 0) return;
  auto& check = *reinterpret_cast<CertCheck*>(context);
  check.checked = true;
  check.trusted = server_cert_trusted(request, check);
}

struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query, without a fragment
};

std::optional<Target> crack(const std::string& url) {
  const std::wstring wide = to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  Target target;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  if (parts.lpszUrlPath != nullptr) target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) {
    std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    extra = extra.substr(0, extra.find(L'#'));
    target.path += extra;
  }
  if (target.path.empty()) target.path = L"/";
  return target;
}

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds timeout) : end_(Clock::now() + timeout) {}
  bool passed() const { return Clock::now() >= end_; }
  // For judging a wait that ended without data: the system's timers may fire
  // a little before ours, and a wait cut by its time-out looks like an end.
  bool about_passed() const { return Clock::now() + std::chrono::milliseconds(25) >= end_; }
  // Every phase gets what is left, never less than a millisecond: zero would
  // mean no limit at all.
  int left_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
    return left.count() < 1 ? 1 : static_cast<int>(left.count());
  }
  bool apply(HINTERNET request) const {
    const int ms = left_ms();
    return WinHttpSetTimeouts(request, ms, ms, ms, ms) != FALSE;
  }

 private:
  Clock::time_point end_;
};

std::wstring query_text(HINTERNET request, DWORD what) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return {};
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

// The headers of the final answer, from its raw head (the status line is skipped).
std::vector<Header> answer_headers(HINTERNET request) {
  const std::string raw = to_utf8(query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF));
  std::vector<Header> headers;
  std::size_t at = raw.find("\r\n");
  while (at != std::string::npos && at + 2 < raw.size()) {
    const std::size_t begin = at + 2;
    at = raw.find("\r\n", begin);
    const std::string_view line(raw.data() + begin,
                                (at == std::string::npos ? raw.size() : at) - begin);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return headers;
}

std::optional<Status> answer_status(HINTERNET request) {
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  Status status{static_cast<int>(code), to_utf8(query_text(request, WINHTTP_QUERY_STATUS_TEXT))};
  if (status.reason.empty()) status.reason = std::string(standard_reason(status.code));
  return status;
}

std::wstring request_headers(const Request& request) {
  std::string lines;
  const auto add = [&lines](const std::string& name, const std::string& value) {
    lines += name + ": " + value + "\r\n";
  };
  for (const auto& h : request.headers) add(h.name, h.value);
  if (!request.bearer.empty()) add("Authorization", "Bearer " + request.bearer);
  if (request.body && !request.content_type.empty()) add("Content-Type", request.content_type);
  if (request.range) {
    const auto first = request.range->start;
    const auto last = first + request.range->length - 1;
    add("Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last));
  }
  return to_wide(lines);
}

class WinHttpClient final : public Client {
 public:
  explicit WinHttpClient(HINTERNET session) : session_(session) {}

  ExtraCas& extra_cas() { return extra_cas_; }

  Result send(const Request& request) override {
    if (auto problem = request_problem(request)) {
      return std::unexpected(Error{ErrorKind::request, *problem, std::nullopt, 0});
    }
    const auto target = crack(wire_url(request.url));
    if (!target) {
      return std::unexpected(
          Error{ErrorKind::request, "the address cannot be used: " + request.url, std::nullopt, 0});
    }
    const Deadline deadline(request.timeout);
    DWORD tls_failure = 0;
    auto result = perform(request, *target, deadline, false, tls_failure);
    if (result || tls_failure == 0 || extra_cas_.empty()) return result;
    // Handshakes refused by the system's trust get one more try in which the
    // extra CA is the judge.
    return perform(request, *target, deadline, true, tls_failure);
  }

 private:
  // `tls_failure` is set to the error of a refused handshake, and only then.
  Result perform(const Request& request, const Target& target, const Deadline& deadline,
                 bool judge_by_extra_ca, DWORD& tls_failure) const {
    Receiver receiver(request);
    // Outlives the request handle, whose callback reads it.
    CertCheck check{&extra_cas_, target.host, false, false};
    const auto failed = [&receiver](DWORD code) {
      return std::unexpected(receiver.failure(kind_of(code), error_text(code)));
    };
    InternetHandle connection(WinHttpConnect(session_.get(), target.host.c_str(), target.port, 0));
    if (connection.get() == nullptr) return failed(GetLastError());
    const wchar_t* verb = request.method == Method::post ? L"POST" : L"GET";
    DWORD open_flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (target.secure) open_flags |= WINHTTP_FLAG_SECURE;
    InternetHandle handle(WinHttpOpenRequest(connection.get(), verb, target.path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             open_flags));
    HINTERNET h = handle.get();
    if (h == nullptr) return failed(GetLastError());
    if (target.secure && !judge_by_extra_ca) {
      DWORD revocation = WINHTTP_ENABLE_SSL_REVOCATION;
      if (!WinHttpSetOption(h, WINHTTP_OPTION_ENABLE_FEATURE, &revocation, sizeof revocation)) {
        return failed(GetLastError());
      }
    }

    // Redirects are answers to report, never to follow; cookies are not kept.
    // A connection judged by the extra CA is not kept either: WinHTTP's pool
    // would hand it to later requests without the judging.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (judge_by_extra_ca) features |= WINHTTP_DISABLE_KEEP_ALIVE;
    if (!WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
      return failed(GetLastError());
    }
    const std::wstring headers = request_headers(request);
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return failed(GetLastError());
    }
    if (judge_by_extra_ca && !watch_certificate(h, check)) return failed(GetLastError());

    if (deadline.passed()) return failed(ERROR_WINHTTP_TIMEOUT);
    deadline.apply(h);
    const std::string& body = request.body ? *request.body : empty_body_;
    const auto length = static_cast<DWORD>(body.size());
    void* data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
    if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0)) {
      const DWORD code = GetLastError();
      if (is_tls_failure(code)) tls_failure = code;
      return failed(code);
    }
    if (judge_by_extra_ca && !(check.checked && check.trusted)) {
      return std::unexpected(receiver.failure(
          ErrorKind::transport,
          "the server's certificate is trusted neither by the system nor by the extra CA"));
    }

    if (deadline.passed()) return failed(ERROR_WINHTTP_TIMEOUT);
    deadline.apply(h);
    if (!WinHttpReceiveResponse(h, nullptr)) return failed(GetLastError());
    auto status = answer_status(h);
    if (!status) return failed(GetLastError());
    if (!receiver.head(std::move(*status), answer_headers(h))) {
      return std::unexpected(receiver.stop_error());
    }
    return read_body(h, receiver, deadline);
  }

  static bool watch_certificate(HINTERNET h, CertCheck& check) {
    // WinHTTP's own checks stand aside for what the callback checks itself:
    // the root, and for an address the name.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    if (ip_literal(check.host)) flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&check);
    return WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags) &&
           WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
           WinHttpSetStatusCallback(h, on_status, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0) !=
               WINHTTP_INVALID_STATUS_CALLBACK;
  }

  static Result read_body(HINTERNET h, Receiver& receiver, const Deadline& deadline) {
    std::vector<char> buffer(64 * 1024);
    // HTTP framing ends the body at its declared length, whatever follows.
    const auto declared = receiver.declared_length();
    for (;;) {
      std::uint64_t want = buffer.size();
      if (declared) {
        if (receiver.received() >= *declared) break;
        want = std::min<std::uint64_t>(want, *declared - receiver.received());
      }
      if (deadline.passed()) return std::unexpected(body_failure(receiver, ERROR_WINHTTP_TIMEOUT));
      deadline.apply(h);
      // Waiting for what is there, rather than for a full buffer, hands each
      // piece over as it comes and lets the deadline be checked between them.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(h, &available)) {
        return std::unexpected(body_failure(receiver, GetLastError(), deadline));
      }
      if (available == 0) break;
      DWORD read = 0;
      want = std::min<std::uint64_t>(want, available);
      if (!WinHttpReadData(h, buffer.data(), static_cast<DWORD>(want), &read)) {
        return std::unexpected(body_failure(receiver, GetLastError(), deadline));
      }
      if (read == 0) break;
      if (!receiver.piece(std::string_view(buffer.data(), read))) {
        return std::unexpected(receiver.stop_error());
      }
    }
    // A receive time-out can look like the end of the body.
    if (deadline.about_passed() && declared && receiver.received() < *declared) {
      return std::unexpected(body_failure(receiver, ERROR_WINHTTP_TIMEOUT));
    }
    return receiver.finish();
  }

  static Error body_failure(Receiver& receiver, DWORD code, const Deadline& deadline) {
    return body_failure(receiver, deadline.about_passed() ? ERROR_WINHTTP_TIMEOUT : code);
  }

  // A connection that ends early while a declared length is still owed is a
  // short answer, whatever WinHTTP calls it.
  static Error body_failure(Receiver& receiver, DWORD code) {
    Error error = receiver.failure(kind_of(code), error_text(code));
    if (code == ERROR_WINHTTP_TIMEOUT) return error;
    auto finished = receiver.finish();
    if (!finished && finished.error().kind == ErrorKind::truncated) return finished.error();
    return error;
  }

  InternetHandle session_;
  ExtraCas extra_cas_;
  const std::string empty_body_;
};

HINTERNET open_session(const std::wstring& agent, const std::string& proxy) {
  if (!proxy.empty()) {
    const std::wstring name = to_wide(proxy);
    return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                       WINHTTP_NO_PROXY_BYPASS, 0);
  }
  // Automatic proxy finding where the system has it (Windows 8.1 on), the
  // configured default elsewhere.
  HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session != nullptr) return session;
  return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                     WINHTTP_NO_PROXY_BYPASS, 0);
}

// TLS 1.2 and 1.3, whatever the system's defaults allow; systems that do not
// know 1.3 refuse its flag and get 1.2 alone.
bool pin_tls_versions(HINTERNET session) {
  const DWORD choices[] = {
      WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3,
      WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2};
  for (DWORD protocols : choices) {
    if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<std::unique_ptr<Client>, std::string> build_platform_client(
    const ClientOptions& options) {
  HINTERNET session = open_session(to_wide(options.user_agent), options.proxy);
  if (session == nullptr) return std::unexpected("HTTP client: " + error_text(GetLastError()));
  auto client = std::make_unique<WinHttpClient>(session);
  if (!pin_tls_versions(session)) {
    return std::unexpected("HTTP client: TLS versions: " + error_text(GetLastError()));
  }
  if (!options.extra_ca_file.empty()) {
    if (auto loaded = client->extra_cas().load(options.extra_ca_file); !loaded) {
      return std::unexpected("HTTP client: CA file " + loaded.error());
    }
  }
  return client;
}

}  // namespace corvane::net
