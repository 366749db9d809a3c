/*
 * Hands out download plans to holders of a valid access token and serves the files their links
 * name. A plan request is logged, checked against Accounts and answered by Plans; the links in it
 * come back as GETs under "/dl/", where Plans maps the path to a file or reports it expired. Two
 * control routes let a test replace the plan switches or end the links early.
 */
#include <httplib.h>

#include "accounts.h"
#include "answer.h"
#include "plans.h"
#include "routes.h"

namespace devserver {
namespace {

std::string bearer_token(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

}  // namespace

void add_plan_routes(httplib::Server& server, State& state, Accounts& accounts, Plans& plans) {
  server.Post("/__dev/plan", [&plans](const httplib::Request& request,
                                      httplib::Response& response) {
    std::string problem;
    auto switches =
        parse_plan_switches(nlohmann::json::parse(request.body, nullptr, false), problem);
    if (!switches) {
      answer_status(response, 400, problem + "\n");
      return;
    }
    plans.set_switches(std::move(*switches));
    response.set_content("{}", "application/json");
  });

  server.Post("/__dev/expire-links", [&plans](const httplib::Request& request,
                                              httplib::Response& response) {
    const auto body = nlohmann::json::parse(request.body.empty() ? "{}" : request.body, nullptr,
                                            false);
    // end() serves as "not given", also for a body that is no object, where the first test below
    // refuses it before `after` is looked at. An empty body counts as {} and expires the links at
    // once; 3 waits for three more pack ranges, while -1 or 2.5 gets a 400.
    const auto after = body.is_object() ? body.find("afterPackRanges") : body.end();
    if (!body.is_object() || (after != body.end() && !after->is_number_unsigned())) {
      answer_status(response, 400, "afterPackRanges must be a whole number\n");
      return;
    }
    plans.expire_links(after != body.end() ? after->get<std::uint64_t>() : 0);
    response.set_content("{}", "application/json");
  });

  server.Post("/api/launcher/plan", [&state, &accounts, &plans](const httplib::Request& request,
                                                                 httplib::Response& response) {
    // Logged ahead of the token check, so requests refused with 401 are in the log too.
    state.log_post(request);
    if (!accounts.valid_access(bearer_token(request))) {
      response.status = 401;
      response.set_content(R"({"error":"unauthorized"})", "application/json");
      return;
    }
    const PlanResult result = plans.answer(nlohmann::json::parse(request.body, nullptr, false));
    response.status = result.status;
    response.set_content(result.body, "application/json");
  });

  server.Get("/dl/.*", [&state, &plans](const httplib::Request& request,
                                         httplib::Response& response) {
    // httplib cuts any answer to the asked range, refusals included: a 403 to
    // a ranged request would go out as a 416 and hide the expired link.
    const_cast<httplib::Request&>(request).ranges.clear();
    bool expired = false;
    const auto file = plans.download(request.path, expired);
    std::error_code error;
    // Tested before the file, so an expired link answers 403 even when its file is gone; an
    // unknown key or a missing file gets the 404 below.
    if (expired) {
      answer_status(response, 403, "this link has expired\n");
      return;
    }
    if (!file || !std::filesystem::is_regular_file(*file, error)) {
      answer_status(response, 404, "not found\n");
      return;
    }
    answer_file(state, request, response, *file, "application/octet-stream");
  });
}

}  // namespace devserver
