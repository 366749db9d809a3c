// Implemented once per platform (curl/client_curl.cpp; WinHTTP on Windows).
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "net/http.h"

namespace corvane::net {

// The platform's client, or the text of why it could not be built.
std::expected<std::unique_ptr<Client>, std::string> build_platform_client(
    const ClientOptions& options);

// Checks every backend makes before sending; the text when `request` is refused.
std::optional<std::string> request_problem(const Request& request);

}  // namespace corvane::net
