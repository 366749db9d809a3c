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

class Accounts;

// The members area's account side: "/launcher/authorize" (a page to connect
// or cancel, then ".../connect" and ".../cancel" send the browser back to the
// loopback callback), "/api/launcher/token", "/api/launcher/me",
// "/api/launcher/signout", and "/__dev/account" (POST: the switches, see
// accounts.h; each call replaces all of them).
void add_account_routes(httplib::Server& server, State& state, Accounts& accounts);

class Plans;

// The download side: "/api/launcher/plan" (a plan for a valid access token),
// "/dl/{key}/manifests/..." and "/dl/{key}/packs/..." (what a plan's links
// name, 403 once they have expired, byte ranges served) and "/__dev/plan"
// (POST: the switches, see plans.h; each call replaces all of them).
void add_plan_routes(httplib::Server& server, State& state, Accounts& accounts, Plans& plans);

class LauncherUpdates;

// The launcher update feed: "/launcher/update/latest.json", its
// ".minisig" and "/launcher/update/{file}" (the installer), and
// "/__dev/launcher-update" (POST: the switches, see launcher_updates.h, each
// call replacing all of them and the count; GET: {"installerRequests": n}).
void add_launcher_update_routes(httplib::Server& server, State& state, LauncherUpdates& updates);

// Any other GET path is the file of that path under `data`: the members area's
// "/launcher/content/...", the site's "/notice/index.json" and
// "/releases/index.json", and whatever else a test puts there.
void add_file_routes(httplib::Server& server, State& state, const std::filesystem::path& data);

}  // namespace devserver
