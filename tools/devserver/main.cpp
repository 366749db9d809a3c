// corvane-devserver: a development members area and studio web site on
// 127.0.0.1, over http and https at once, serving a data folder and
// misbehaving on request. See usage() for the command line.
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "accounts.h"
#include "launcher_updates.h"
#include "proxy.h"
#include "plans.h"
#include "routes.h"
#include "state.h"
#include "tls.h"

namespace {

// Set by the signal handler and by `main` itself when the ready file cannot be written, so both
// leave through the same loop.
std::atomic<bool> g_signalled{false};

// Does nothing but set the flag, since little else may be done inside a signal handler;
// `should_stop` picks it up.
void on_signal(int) {
  g_signalled = true;
}

struct Options {
  std::filesystem::path data;
  int http_port = 0;
  int https_port = 0;
  int proxy_port = 0;
  std::filesystem::path tls_dir;
  std::filesystem::path ready_file;
  std::filesystem::path stop_file;
  bool exit_with_parent = false;
};

const char* usage() {
  return "usage: corvane-devserver --data DIR [--http-port N] [--https-port N] [--proxy-port N]\n"
         "                         [--tls-dir DIR] [--ready-file FILE] [--stop-file FILE]\n"
         "                         [--exit-with-parent]\n"
         "Ports 0 (the default) let the system choose. When both servers and the CONNECT proxy\n"
         "listen, one JSON line {\"http\":...,\"https\":...,\"proxy\":...,\"caFile\":...} goes\n"
         "to standard output and to FILE.\n"
         "The server stops on SIGINT/SIGTERM, when the stop file appears, or with\n"
         "--exit-with-parent when the process that started it ends.\n";
}

// Returns nothing for an unknown option, a missing value or a bad number, and `main` then prints
// the usage text and exits with 2. An option given twice keeps its last value.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--exit-with-parent") {
      options.exit_with_parent = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    // Advancing `i` here consumes the value, so the loop goes on with the next option.
    const std::string value = argv[++i];
    try {
      if (arg == "--data")
        options.data = value;
      else if (arg == "--http-port")
        options.http_port = std::stoi(value);
      else if (arg == "--https-port")
        options.https_port = std::stoi(value);
      else if (arg == "--proxy-port")
        options.proxy_port = std::stoi(value);
      else if (arg == "--tls-dir")
        options.tls_dir = value;
      else if (arg == "--ready-file")
        options.ready_file = value;
      else if (arg == "--stop-file")
        options.stop_file = value;
      else
        return std::nullopt;
    } catch (const std::exception&) {
      // `std::stoi` throws for text that does not start with a number and for values outside
      // `int`, so "--http-port abc" ends here.
      return std::nullopt;
    }
  }
  if (options.data.empty()) return std::nullopt;
  // The process id in the default name keeps servers running side by side from sharing one
  // certificate folder.
  if (options.tls_dir.empty()) {
    options.tls_dir = std::filesystem::temp_directory_path() /
                      ("corvane-devserver-" + std::to_string(::getpid()));
  }
  return options;
}

// Called once per server with the same state objects, so a rule or account set over http also
// holds over https. The handlers keep references to them, so they must outlive both servers.
void setup(httplib::Server& server, devserver::State& state, devserver::Accounts& accounts,
           devserver::Plans& plans, devserver::LauncherUpdates& updates,
           const std::filesystem::path& data, const std::string& scheme) {
  // Headers and body leave in separate writes: with Nagle's algorithm the body
  // would wait for the client's delayed acknowledgement, some 40 ms a request.
  server.set_tcp_nodelay(true);
  // `scheme` is captured by value because the caller passes a temporary string that is gone once
  // `setup` returns.
  server.set_pre_routing_handler(
      [&state, scheme](const httplib::Request& request, httplib::Response&) {
        // Control calls stay out of the log, so a test that reads it does not find its own set-up
        // calls there.
        const bool control = request.path == "/__dev/requests" || request.path == "/__dev/reset" ||
                             request.path == "/__dev/misbehave" || request.path == "/__dev/account" ||
                             request.path == "/__dev/plan" ||
                             request.path == "/__dev/launcher-update";
        // A POST body is read only after this handler: POST routes log
        // their requests themselves (see `log_post`).
        if (!control && request.method != "POST") state.log(request, scheme);
        // Lets httplib go on to the matching route; this handler only logs.
        return httplib::Server::HandlerResponse::Unhandled;
      });
  // httplib tries handlers in the order they were added, so where patterns overlap the earlier
  // group wins.
  devserver::add_control_routes(server, state);
  devserver::add_account_routes(server, state, accounts);
  devserver::add_plan_routes(server, state, accounts, plans);
  devserver::add_launcher_update_routes(server, state, updates);
  devserver::add_file_routes(server, state, data);
}

// Returns the port in use, or a value `main` rejects as not positive. The two httplib calls report
// differently: one returns the chosen port, the other only whether it worked.
int bind(httplib::Server& server, int port) {
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

// Written whole under another name and renamed, so a reader never sees half a line.
bool write_ready(const std::filesystem::path& file, const std::string& line) {
  // The temporary file sits beside the target because a rename is atomic only within one file
  // system.
  const auto temporary = file.string() + ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary);
    out << line << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

// `parent` is the id read at start-up. When that process ends, the system gives this one a new
// parent, so a changed `getppid()` means the starter is gone.
bool should_stop(const Options& options, pid_t parent) {
  if (g_signalled) return true;
  std::error_code ec;
  // With the error code overload, a failed lookup counts as "not there" and the server keeps
  // running instead of throwing.
  if (!options.stop_file.empty() && std::filesystem::exists(options.stop_file, ec)) return true;
  return options.exit_with_parent && ::getppid() != parent;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before the slower start-up work, so a parent that ends meanwhile is still noticed as a
  // change.
  const pid_t parent = ::getppid();
  const auto options = parse(argc, argv);
  if (!options) {
    std::cerr << usage();
    return 2;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  // Writing to a connection the client has closed would otherwise end the whole process; ignored,
  // it becomes a failed write.
  std::signal(SIGPIPE, SIG_IGN);

  // Must come before the https server is made, whose constructor loads these files.
  const auto tls = devserver::make_tls_files(options->tls_dir);
  if (!tls) {
    std::cerr << "corvane-devserver: " << tls.error() << "\n";
    return 1;
  }
  devserver::State state;
  devserver::Accounts accounts;
  httplib::Server http;
  httplib::SSLServer https(tls->server_cert.c_str(), tls->server_key.c_str());
  if (!https.is_valid()) {
    std::cerr << "corvane-devserver: the https server could not load its certificate\n";
    return 1;
  }
  const auto data = std::filesystem::absolute(options->data);
  // Game releases as the publishing tool lays them out.
  devserver::Plans plans(data / "games");
  devserver::LauncherUpdates updates(CORVANE_DEV_SIGNING_KEY);
  setup(http, state, accounts, plans, updates, data, "http");
  setup(https, state, accounts, plans, updates, data, "https");

  // All three are bound before the ready line is printed, so it can name the real ports even where
  // 0 was asked for.
  const int http_port = bind(http, options->http_port);
  const int https_port = bind(https, options->https_port);
  const int proxy_port = devserver::start_connect_proxy(options->proxy_port, state);
  if (http_port <= 0 || https_port <= 0 || proxy_port <= 0) {
    std::cerr << "corvane-devserver: cannot listen on 127.0.0.1\n";
    return 1;
  }
  // `listen_after_bind` blocks until `stop`, so each server needs its own thread.
  std::thread http_thread([&http] { http.listen_after_bind(); });
  std::thread https_thread([&https] { https.listen_after_bind(); });

  const nlohmann::json ready = {
      {"http", "http://127.0.0.1:" + std::to_string(http_port)},
      {"https", "https://127.0.0.1:" + std::to_string(https_port)},
      {"proxy", "127.0.0.1:" + std::to_string(proxy_port)},
      {"caFile", std::filesystem::absolute(tls->ca_cert).string()},
      {"pid", ::getpid()},
  };
  // `std::endl` flushes; without that, a reader on a pipe could wait for a line still sitting in
  // the buffer.
  std::cout << ready.dump() << std::endl;
  if (!options->ready_file.empty() && !write_ready(options->ready_file, ready.dump())) {
    std::cerr << "corvane-devserver: cannot write " << options->ready_file << "\n";
    // The server threads already run, and destroying a joinable `std::thread` terminates the
    // program, so this ends the loop below instead of returning.
    g_signalled = true;
  }

  while (!should_stop(*options, parent)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  http.stop();
  https.stop();
  // httplib's workers may sit in a keep-alive wait for seconds before they can
  // be joined; none of them holds anything that needs finishing, so leave now.
  std::cout.flush();
  // Skips destructors, including those of the two unjoined threads. It need not flush streams
  // either, hence the explicit flush before it.
  std::_Exit(0);
}
