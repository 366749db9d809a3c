/*
 * Lets a test steer and observe the server: read or clear the request log, set a misbehaviour rule
 * for a path, and have a request described back as JSON. The handlers work on the State shared
 * with the other route modules, so a rule set here takes effect in their answers. The echo itself
 * is answered through the same rule-aware path as ordinary content.
 */
#include <httplib.h>

#include "answer.h"
#include "routes.h"

namespace devserver {
namespace {

nlohmann::json seen(const httplib::Request& request) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : request.headers) {
    if (is_socket_note(name)) continue;
    std::string key = name;
    // Lower case lets a test look up a header however the client spelled it. Names that differ in
    // case alone meet in one key, and the later value stays.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[key] = value;
  }
  return {{"method", request.method},
          {"path", request.path},
          {"target", request.target},
          {"headers", headers},
          {"body", request.body}};
}

}  // namespace

void add_control_routes(httplib::Server& server, State& state) {
  server.Get("/__dev/requests", [&state](const httplib::Request&, httplib::Response& response) {
    response.set_content(state.requests().dump(), "application/json");
  });

  server.Post("/__dev/reset", [&state](const httplib::Request&, httplib::Response& response) {
    state.reset();
    response.set_content("{}", "application/json");
  });

  server.Post("/__dev/misbehave",
              [&state](const httplib::Request& request, httplib::Response& response) {
                const auto body = nlohmann::json::parse(request.body, nullptr, false);
                // The type of "path" is settled here, so the get<std::string>() further down
                // cannot throw.
                if (!body.is_object() || !body.contains("path") || !body["path"].is_string()) {
                  answer_status(response, 400, "expected a JSON object with a \"path\"\n");
                  return;
                }
                std::string problem;
                auto rule = parse_rule(body, problem);
                if (!rule) {
                  answer_status(response, 400, problem + "\n");
                  return;
                }
                state.set_rule(body["path"].get<std::string>(), *rule);
                response.set_content("{}", "application/json");
              });

  const auto echo = [&state](const httplib::Request& request, httplib::Response& response) {
    answer(state, request, response, seen(request).dump(), "application/json");
  };
  // Any path below it too, so that tests can see a request target as sent.
  server.Get(R"(/__dev/echo(/.*)?)", echo);
  // `echo` is copied into this handler because the local lambda is gone once the function returns.
  // Posts are logged before the echo; GETs are not logged here.
  server.Post("/__dev/echo",
              [&state, echo](const httplib::Request& request, httplib::Response& response) {
                state.log_post(request);
                echo(request, response);
              });
}

}  // namespace devserver
