/*
 * Answers plan requests from a publish folder and resolves the expiring download links those plans
 * contain. `Plans::answer` reads a game's manifests, picks the release to offer and issues one key
 * that goes into each link of the plan; `download` later maps such a path back to a file under
 * `games_`. Switches replaced as a whole by tests steer the outcome. `mutex_` guards switches,
 * keys and the expiry countdown, and `issue_key` and `expire_issued` count on their caller holding
 * it.
 */
#include "plans.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace devserver {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// "0.0.5.1d" -> {0, 0, 5, 1}: labels compare by their numbers.
std::vector<unsigned long long> label_numbers(const std::string& label) {
  std::vector<unsigned long long> numbers;
  // The last character is dropped whatever it is; the test for an empty label keeps `size() - 1`
  // from wrapping.
  std::stringstream parts(label.substr(0, label.empty() ? 0 : label.size() - 1));
  std::string part;
  while (std::getline(parts, part, '.')) numbers.push_back(std::strtoull(part.c_str(), nullptr, 10));
  return numbers;
}

struct Published {
  std::string label;
  json manifest;
};

// Every release of one game and edition in the publish folder.
std::vector<Published> releases(const fs::path& games, const std::string& game,
                                const std::string& edition) {
  std::vector<Published> found;
  std::error_code error;
  // With the error code, a game without a manifest folder gives an empty list, which `answer`
  // turns into "no_release".
  for (const auto& entry : fs::directory_iterator(games / "manifests" / game, error)) {
    if (entry.path().extension() != ".json") continue;
    // Exceptions are switched off here, so broken JSON yields a value that is not an object and
    // the file is passed over.
    json manifest = json::parse(read_all(entry.path()), nullptr, false);
    if (!manifest.is_object() || manifest.value("edition", "") != edition) continue;
    found.push_back({entry.path().stem().string(), std::move(manifest)});
  }
  std::sort(found.begin(), found.end(), [](const Published& a, const Published& b) {
    return label_numbers(a.label) < label_numbers(b.label);
  });
  return found;
}

// Accepts only a single path component, because `answer` joins the game name from the request into
// a folder path; "", ".." and "a/b" are refused.
bool safe_name(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
         name != "..";
}

std::string refusal(const std::string& reason) { return json{{"error", reason}}.dump(); }

// The high half of each byte comes first and leading zeros stay, so the byte 15 becomes "0f".
std::string hex(const unsigned char* data, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 0x0F];
  }
  return out;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return hex(digest, size);
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  RAND_bytes(raw.data(), static_cast<int>(raw.size()));
  return hex(raw.data(), raw.size());
}

}  // namespace

std::optional<PlanSwitches> parse_plan_switches(const json& body, std::string& problem) {
  if (!body.is_object()) {
    problem = "switches must be an object";
    return std::nullopt;
  }
  PlanSwitches switches;
  try {
    if (body.contains("entitled")) {
      // Created even for an empty object: "entitled": {} refuses every game, while leaving the
      // field out refuses none.
      switches.entitled.emplace();
      for (const auto& [game, editions] : body["entitled"].items()) {
        (*switches.entitled)[game] = editions.get<std::set<std::string>>();
      }
    }
    if (body.contains("refuse")) {
      // A status of 0 means no refusal, so a "refuse" object without a status changes nothing.
      switches.refuse_status = body["refuse"].value("status", 0);
      switches.refuse_reason = body["refuse"].value("error", "");
    }
    if (body.contains("body")) switches.body = body["body"].get<std::string>();
    switches.link_seconds = body.value("linkSeconds", std::uint64_t{3600});
    if (body.contains("current")) switches.current = body["current"].get<std::map<std::string, std::string>>();
    if (body.contains("candidates")) switches.candidates = body["candidates"].get<std::set<std::string>>();
    switches.repair_offers_current = body.value("repairOffersCurrent", false);
  } catch (const json::exception& e) {
    problem = e.what();
    return std::nullopt;
  }
  return switches;
}

// Keys already issued keep the expiry they were given; a new `link_seconds` counts only for later
// ones.
void Plans::set_switches(PlanSwitches switches) {
  std::lock_guard lock(mutex_);
  switches_ = std::move(switches);
}

// The counter keeps keys distinct whatever the random part is. The expiry is fixed here, from the
// switches in force at this moment.
std::string Plans::issue_key() {
  const std::string key = std::to_string(next_key_++) + "-" + random_hex(8);
  keys_[key] = std::chrono::steady_clock::now() + std::chrono::seconds(switches_.link_seconds);
  return key;
}

// The hash is taken over the file's exact bytes, not over the parsed manifest, so it matches what
// a download of the link delivers.
json Plans::link(const std::string& key, const std::string& game, const std::string& label) {
  const fs::path file = games_ / "manifests" / game / (label + ".json");
  return {{"url", "/dl/" + key + "/manifests/" + game + "/" + label + ".json"},
          {"sha256", sha256_hex(read_all(file))},
          {"signature", read_all(file.string() + ".minisig")}};
}

PlanResult Plans::answer(const json& request) {
  // Held for the whole answer, file reads included, so the switches cannot change between two
  // steps of one plan.
  std::lock_guard lock(mutex_);
  // The forced refusal comes first and the canned body second, both ahead of any check of the
  // request, so they apply to malformed requests too.
  if (switches_.refuse_status != 0) {
    return {switches_.refuse_status, refusal(switches_.refuse_reason)};
  }
  if (switches_.body) return {200, *switches_.body};
  if (!request.is_object() || !request.contains("game") || !request["game"].is_string() ||
      !request.contains("edition") || !request["edition"].is_string()) {
    return {400, refusal("bad_request")};
  }
  const std::string game = request["game"];
  const std::string edition = request["edition"];
  // A missing, null or non-string "installed" becomes an empty string, which matches no release.
  const std::string installed = request.value("installed", json()).is_string()
                                    ? request["installed"].get<std::string>()
                                    : std::string();
  if (!safe_name(game)) return {404, refusal("no_release")};
  if (switches_.entitled && !(switches_.entitled->contains(game) &&
                              switches_.entitled->at(game).contains(edition))) {
    return {403, refusal("no_access")};
  }
  const auto published = releases(games_, game, edition);
  if (published.empty()) return {404, refusal("no_release")};
  // Points into `published`, which is not changed again, so the pointer stays valid to the end.
  const Published* offered = &published.back();
  // The switch is keyed by "game/edition". A label that is not published leaves the newest release
  // on offer.
  if (auto chosen = switches_.current.find(game + "/" + edition); chosen != switches_.current.end()) {
    for (const Published& p : published) {
      if (p.label == chosen->second) offered = &p;
    }
  }
  const Published* installed_release = nullptr;
  for (const Published& p : published) {
    if (p.label == installed) installed_release = &p;
  }
  if (request.value("repair", false)) {
    if (installed_release == nullptr) return {404, refusal("repair_unavailable")};
    // A repair puts back what is installed; it never updates on the way.
    if (!switches_.repair_offers_current) offered = installed_release;
  }

  const std::string key = issue_key();
  json packs = json::object();
  // The packs of the installed release are linked as well as those of the offered one. Entries are
  // keyed by pack name, so a pack in both appears once.
  for (const Published* p : {offered, installed_release}) {
    if (p == nullptr) continue;
    for (const auto& pack : p->manifest.value("packs", json::array())) {
      packs[pack.get<std::string>()] = "/dl/" + key + "/packs/" + pack.get<std::string>();
    }
  }
  const std::string& label = offered->label;
  json body = {
      {"upToDate", installed == label},
      {"release",
       {{"edition", edition},
        {"label", label},
        {"status", switches_.candidates.contains(label) ? "candidate" : "current"},
        {"releaseVersion", label.substr(0, label.size() - 1)}}},
      {"manifest", link(key, game, label)},
      {"installed", installed_release ? json{{"label", installed_release->label},
                                             {"manifest", link(key, game, installed_release->label)}}
                                      : json()},
      {"packs", packs},
      {"notes", json::array()}};
  return {200, body.dump()};
}

// 0 expires all issued links now and stops any countdown; a larger number lets that many pack
// downloads through first.
void Plans::expire_links(std::uint64_t after_pack_ranges) {
  std::lock_guard lock(mutex_);
  pack_ranges_until_expiry_ = after_pack_ranges;
  if (after_pack_ranges == 0) expire_issued();
}

void Plans::expire_issued() {
  const auto now = std::chrono::steady_clock::now();
  // Taking the earlier time never extends a key that has already run out. `download` compares with
  // >=, so a key set to `now` is expired at once.
  for (auto& [key, until] : keys_) until = std::min(until, now);
}

// `expired` becomes true only for a known key whose time is up, which lets the caller tell that
// from an unknown path; both return nothing.
std::optional<fs::path> Plans::download(const std::string& path, bool& expired) {
  expired = false;
  // "/dl/{key}/{manifests|packs}/..."
  const std::string prefix = "/dl/";
  if (!path.starts_with(prefix)) return std::nullopt;
  const auto slash = path.find('/', prefix.size());
  if (slash == std::string::npos) return std::nullopt;
  const std::string key = path.substr(prefix.size(), slash - prefix.size());
  const std::string rest = path.substr(slash + 1);
  {
    // The block releases the lock before the pack branch below takes it again.
    std::lock_guard lock(mutex_);
    auto found = keys_.find(key);
    if (found == keys_.end()) return std::nullopt;
    if (std::chrono::steady_clock::now() >= found->second) {
      expired = true;
      return std::nullopt;
    }
  }
  // Refuses ".." anywhere in the rest, even inside a file name, so the joined path cannot climb
  // out of `games_`.
  if (rest.find("..") != std::string::npos || rest.find('\\') != std::string::npos ||
      !(rest.starts_with("manifests/") || rest.starts_with("packs/"))) {
    return std::nullopt;
  }
  if (rest.starts_with("packs/")) {
    // This range is still served; the links expire behind it.
    std::lock_guard lock(mutex_);
    // After `expire_links(2)` the first pack download leaves 1 and the second reaches 0: that file
    // is still returned, but the next use of its key finds it expired. At 0 no countdown runs.
    if (pack_ranges_until_expiry_ > 0 && --pack_ranges_until_expiry_ == 0) expire_issued();
  }
  // Whether the file exists is not checked here.
  return games_ / rest;
}

}  // namespace devserver
