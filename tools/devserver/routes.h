// The server's route modules. Each adds its paths to a server; both the http
// and the https server get every module. Later modules (tokens, plans, packs,
// launcher updates) go beside these, each in its own file, and register before
// `add_file_routes`, whose catch-all pattern would otherwise shadow them.
#pragma once

#include <filesystem>

#include "state.h"

namespace httplib {
class Server;
}

namespace devserver {

// "/__dev/requests" (GET: the request log), "/__dev/misbehave" (POST: a rule),
// "/__dev/reset" (POST: forget log and rules), "/__dev/echo" (GET/POST: the
// request as the server saw it).
void add_control_routes(httplib::Server& server, State& state);

// Any other GET path is the file of that path under `data`: the members area's
// "/launcher/content/...", the site's "/notice/index.json" and
// "/releases/index.json", and whatever else a test puts there.
void add_file_routes(httplib::Server& server, State& state, const std::filesystem::path& data);

}  // namespace devserver
