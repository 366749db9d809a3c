/*
 * Serves the launcher's update feed from what LauncherUpdates holds, and lets a test change that
 * and read back how often the installer was asked for. The handlers share one LauncherUpdates by
 * reference, so it has to outlive the server.
 */
#include <httplib.h>

#include "answer.h"
#include "launcher_updates.h"
#include "routes.h"

namespace devserver {

void add_launcher_update_routes(httplib::Server& server, State& state, LauncherUpdates& updates) {
  server.Post("/__dev/launcher-update",
              [&updates](const httplib::Request& request, httplib::Response& response) {
                std::string problem;
                auto switches = parse_launcher_update_switches(
                    nlohmann::json::parse(request.body, nullptr, false), problem);
                if (!switches) {
                  answer_status(response, 400, problem + "\n");
                  return;
                }
                // `set` returns a message when it fails; that is a 500, apart from the 400 for
                // switches that could not be read.
                if (auto failed = updates.set(std::move(*switches))) {
                  answer_status(response, 500, *failed + "\n");
                  return;
                }
                response.set_content("{}", "application/json");
              });

  server.Get("/__dev/launcher-update",
             [&updates](const httplib::Request&, httplib::Response& response) {
               const nlohmann::json counts = {{"installerRequests", updates.installer_requests()}};
               response.set_content(counts.dump(), "application/json");
             });

  // The pattern takes one path segment, so the name handed to `file` holds no slash.
  server.Get("/launcher/update/([^/]+)",
             [&state, &updates](const httplib::Request& request, httplib::Response& response) {
               const std::string name = request.matches[1];
               auto body = updates.file(name);
               if (!body) {
                 answer_status(response, 404, "not found\n");
                 return;
               }
               // The last ending decides: "latest.json.minisig" is plain text, not JSON.
               const std::string type = name.ends_with(".json")      ? "application/json"
                                        : name.ends_with(".minisig") ? "text/plain"
                                                                     : "application/octet-stream";
               answer(state, request, response, std::move(*body), type);
             });
}

}  // namespace devserver
