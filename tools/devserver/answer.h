// Writing an answer the way a route module wants it, spoiled as the path's
// misbehaviour rule says. Every route that serves a body goes through here, so
// that every path can be made to misbehave.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "state.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace devserver {

// Answers `body` with status 200, or 206 with the single byte range the
// request asks for (416 when it cannot be satisfied), after the path's rule.
void answer(State& state, const httplib::Request& request, httplib::Response& response,
            std::string body, const std::string& content_type);

// The bytes of a body at [first, first + length), read when they are sent.
using BodyPart = std::function<std::string(std::uint64_t first, std::uint64_t length)>;

// As `answer`, for a body of `size` bytes of which only the part sent is read.
void answer_part(State& state, const httplib::Request& request, httplib::Response& response,
                 std::uint64_t size, const BodyPart& part, const std::string& content_type);

// As `answer_part`, for the file's bytes: packs are large and asked for in
// ranges, so only the range sent is read.
void answer_file(State& state, const httplib::Request& request, httplib::Response& response,
                 const std::filesystem::path& file, const std::string& content_type);

// `body` with the given status, its body spoiled as the path's rule says
// (declared length, no length, slow, cut); the rule's status is not used.
void answer_fixed(State& state, const httplib::Request& request, httplib::Response& response,
                  int status, std::string body, const std::string& content_type);

// A short text answer with the given status; no rule applies.
void answer_status(httplib::Response& response, int status, const std::string& text);

}  // namespace devserver
