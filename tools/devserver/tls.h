// A certificate authority made afresh at every start, and a server certificate
// for 127.0.0.1 and localhost signed by it. Clients trust the server by taking
// `ca_cert` as an extra CA (CORVANE_CA_FILE in development builds).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace devserver {

struct TlsFiles {
  std::filesystem::path ca_cert;      // "ca.pem"
  std::filesystem::path server_cert;  // "server.pem"
  std::filesystem::path server_key;   // "server.key"
};

// Writes the three PEM files into `folder` (made if missing).
std::expected<TlsFiles, std::string> make_tls_files(const std::filesystem::path& folder);

}  // namespace devserver
