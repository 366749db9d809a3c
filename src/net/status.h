// Status lines and reason phrases, shared by the backends.
#pragma once

#include <optional>
#include <string_view>

#include "net/http.h"

namespace corvane::net {

// The standard reason phrase of a status code; empty for codes without one.
std::string_view standard_reason(int code);

// "HTTP/1.1 503 Service Unavailable" (line end allowed) → {503, "Service
// Unavailable"}; an absent phrase becomes the standard one. None when the line
// is not a status line.
std::optional<Status> parse_status_line(std::string_view line);

}  // namespace corvane::net
