// The members area's download side: plans answered from the releases a
// publish output folder holds ("{data}/games": "manifests/{game}/{label}.json"
// with their signatures, and "packs/{name}"), and the links a plan hands out,
// which expire.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

namespace devserver {

// Set by tests through POST "/__dev/plan"; each call replaces all of them.
struct PlanSwitches {
  // Games and the editions the account owns; none: every game, every edition.
  std::optional<std::map<std::string, std::set<std::string>>> entitled;
  // Answer every plan with this status and {"error": reason}.
  int refuse_status = 0;
  std::string refuse_reason;
  std::optional<std::string> body;  // answer 200 with this body as it is
  std::uint64_t link_seconds = 3600;  // how long a plan's links work
  // "{game}/{edition}" -> the label to offer instead of the highest one.
  std::map<std::string, std::string> current;
  std::set<std::string> candidates;  // labels offered with status "candidate"
  // A repair is answered as any other request: with the current release
  // rather than the installed one (a members area that gets repairs wrong).
  bool repair_offers_current = false;
};

std::optional<PlanSwitches> parse_plan_switches(const nlohmann::json& body, std::string& problem);

struct PlanResult {
  int status = 200;
  std::string body;  // JSON text, or the raw body a switch asked for
};

class Plans {
 public:
  explicit Plans(std::filesystem::path games) : games_(std::move(games)) {}

  void set_switches(PlanSwitches switches);
  // The answer to a plan request body (the caller has checked the token).
  PlanResult answer(const nlohmann::json& request);
  // The file a download path "/dl/{key}/..." names while its link works;
  // `expired` is set when the key is known but past its time.
  std::optional<std::filesystem::path> download(const std::string& path, bool& expired);
  // Every link handed out so far stops working now, as if its time had run
  // out; later plans' links work as the switches say. With `after_pack_ranges`
  // above 0 they stop only once that many more pack ranges have been served:
  // a download then has its links expire after a known range, however fast
  // the machine is.
  void expire_links(std::uint64_t after_pack_ranges = 0);

 private:
  std::string issue_key();  // mutex held
  void expire_issued();      // mutex held
  nlohmann::json link(const std::string& key, const std::string& game, const std::string& label);

  std::filesystem::path games_;
  std::mutex mutex_;
  PlanSwitches switches_;
  std::map<std::string, std::chrono::steady_clock::time_point> keys_;
  std::uint64_t pack_ranges_until_expiry_ = 0;  // 0: no expiry waiting
  std::uint64_t next_key_ = 1;
};

}  // namespace devserver
