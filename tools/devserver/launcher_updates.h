// The members area's launcher update feed: "latest.json" naming an installer
// the tests hand over, its Minisign signature made with the development key
// (the key development builds trust), and the installer itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devserver {

// Set by tests through POST "/__dev/launcher-update"; each call replaces all
// of them. Without a version nothing is published and every file answers 404.
struct LauncherUpdateSwitches {
  std::string version;
  std::string file;
  std::string installer;           // its bytes (base64 in the request)
  bool other_key = false;          // sign with a key no build trusts
  bool tampered = false;           // change the feed after signing it
  bool one_byte_too_long = false;  // serve one byte more than the feed's size
  bool wrong_bytes = false;        // serve the feed's size with its last byte changed
  bool installer_missing = false;  // answer 404 for the installer
};

std::optional<LauncherUpdateSwitches> parse_launcher_update_switches(const nlohmann::json& body,
                                                                     std::string& problem);

class LauncherUpdates {
 public:
  // `signing_key`: the development secret key file, read at each change.
  explicit LauncherUpdates(std::string signing_key) : signing_key_(std::move(signing_key)) {}

  // Signs the new feed at once; the text of why that failed, if it did.
  std::optional<std::string> set(LauncherUpdateSwitches switches);

  // The body the update folder's `name` answers ("latest.json",
  // "latest.json.minisig" or the installer), none for a 404. Asking for the
  // installer counts one request.
  std::optional<std::string> file(const std::string& name);

  std::uint64_t installer_requests() const;

 private:
  std::string signing_key_;
  mutable std::mutex mutex_;
  LauncherUpdateSwitches switches_;
  std::string feed_;
  std::string signature_;
  std::uint64_t installer_requests_ = 0;
};

}  // namespace devserver
