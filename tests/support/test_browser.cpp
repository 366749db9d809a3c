// A stand-in browser for sign-in tests, started through CORVANE_OPEN_WITH with
// the authorization address. It opens the address, follows the members area
// back to the launcher's loopback callback (pressing "Connect", or "Cancel"
// when CORVANE_TEST_BROWSER_CHOICE is "cancel") and writes what the last page
// answered - the status line, then the body - to CORVANE_TEST_BROWSER_RECORD.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "net/http.h"

namespace {

using namespace std::chrono_literals;
using corvane::net::Response;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int finish(const std::string& record) {
  const auto file = variable("CORVANE_TEST_BROWSER_RECORD");
  if (!file.empty()) std::ofstream(file, std::ios::binary) << record;
  return record.starts_with("error") ? 1 : 0;
}

std::string origin_of(const std::string& url) {
  const auto path = url.find('/', url.find("://") + 3);
  return url.substr(0, path);
}

// The href of the link with this id on the members area's decision page.
std::string link(const std::string& page, const std::string& id) {
  const std::string marker = "id=" + id + " href=\"";
  const auto at = page.find(marker);
  if (at == std::string::npos) return {};
  const auto start = at + marker.size();
  std::string href = page.substr(start, page.find('"', start) - start);
  for (std::string::size_type amp; (amp = href.find("&amp;")) != std::string::npos;) {
    href.replace(amp, 5, "&");
  }
  return href;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return finish("error: expected one address");
  auto client = corvane::net::make_client(corvane::net::process_options());
  std::string url = argv[1];
  const std::string choice =
      variable("CORVANE_TEST_BROWSER_CHOICE") == "cancel" ? "cancel" : "connect";
  // Authorize page, perhaps the decision, then the callback: a few hops at most.
  for (int hop = 0; hop < 4; ++hop) {
    auto answer = client->send(corvane::net::get(url, 10s));
    if (!answer) return finish("error: " + url + ": " + answer.error().text);
    if (auto location = answer->header("Location"); location && answer->status.code / 100 == 3) {
      url = location->starts_with("/") ? origin_of(url) + *location : *location;
      continue;
    }
    const auto next = link(answer->body, choice);
    if (answer->status.code == 200 && !next.empty()) {
      url = origin_of(url) + next;
      continue;
    }
    return finish(answer->status.text() + "\n" + answer->body);
  }
  return finish("error: too many hops");
}
