/*
 * Publishes a signed update feed and its installer from memory, with the faults a test asks for.
 * `set` builds and signs the feed, then swaps it in together with the switches under the mutex,
 * and `file` answers from that state. Signing faults are applied in `set` and installer faults in
 * `file`, so the feed's size and hash describe the installer as it was handed over.
 */
#include "launcher_updates.h"

#include <expected>
#include <fstream>
#include <sstream>

#include "crypto/base64.h"
#include "crypto/hash.h"
#include "publish/minisign_files.h"

namespace devserver {
namespace {

using nlohmann::json;
namespace publish = corvane::publish;

std::string read_all(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// With `other_key` each call makes a fresh pair, so the signature is well formed but belongs to a
// key made just for it.
std::expected<publish::SecretKey, std::string> key_for(const LauncherUpdateSwitches& switches,
                                                       const std::string& signing_key) {
  if (!switches.other_key) return publish::parse_secret_key(read_all(signing_key));
  auto pair = publish::make_key_pair();
  if (!pair) return std::unexpected(pair.error());
  return publish::parse_secret_key(pair->secret_text);
}

// The ordered type keeps the fields in the order they are set. The signature covers this exact
// text, so the string is kept and served, not built again.
std::string feed_of(const LauncherUpdateSwitches& switches) {
  corvane::crypto::Sha256 hash;
  hash.update(switches.installer);
  nlohmann::ordered_json feed;
  feed["version"] = switches.version;
  feed["file"] = switches.file;
  feed["size"] = switches.installer.size();
  feed["sha256"] = hash.finish_hex();
  return feed.dump();
}

}  // namespace

std::optional<LauncherUpdateSwitches> parse_launcher_update_switches(const json& body,
                                                                     std::string& problem) {
  if (!body.is_object()) {
    problem = "switches must be an object";
    return std::nullopt;
  }
  LauncherUpdateSwitches switches;
  // A missing field takes its default, but one of the wrong type throws and ends up in `problem`.
  try {
    switches.version = body.value("version", "");
    switches.file = body.value("file", "");
    const auto installer = corvane::crypto::base64_decode(body.value("installer", ""));
    if (!installer) {
      problem = "\"installer\" is not base64";
      return std::nullopt;
    }
    switches.installer = *installer;
    switches.other_key = body.value("otherKey", false);
    switches.tampered = body.value("tampered", false);
    switches.one_byte_too_long = body.value("oneByteTooLong", false);
    switches.installer_missing = body.value("installerMissing", false);
    switches.wrong_bytes = body.value("wrongBytes", false);
  } catch (const json::exception& e) {
    problem = e.what();
    return std::nullopt;
  }
  return switches;
}

// Everything that can fail runs before the lock, so after an error the previous feed is still
// served whole. An empty version skips signing and clears feed and signature.
std::optional<std::string> LauncherUpdates::set(LauncherUpdateSwitches switches) {
  std::string feed;
  std::string signature;
  if (!switches.version.empty()) {
    feed = feed_of(switches);
    auto key = key_for(switches, signing_key_);
    if (!key) return key.error();
    auto signed_text = publish::sign_document(feed, *key, "Ashgrove launcher " + switches.version);
    if (!signed_text) return signed_text.error();
    signature = std::move(*signed_text);
    // A trailing space leaves the JSON's meaning alone but no longer matches the signed bytes.
    if (switches.tampered) feed += " ";
  }
  std::lock_guard lock(mutex_);
  switches_ = std::move(switches);
  feed_ = std::move(feed);
  signature_ = std::move(signature);
  installer_requests_ = 0;
  return std::nullopt;
}

std::optional<std::string> LauncherUpdates::file(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (switches_.version.empty()) return std::nullopt;
  if (name == "latest.json") return feed_;
  if (name == "latest.json.minisig") return signature_;
  if (name != switches_.file) return std::nullopt;
  // Counted before the missing check, so requests answered with 404 count too.
  ++installer_requests_;
  if (switches_.installer_missing) return std::nullopt;
  if (switches_.one_byte_too_long) return switches_.installer + "x";
  std::string installer = switches_.installer;
  // Inverting every bit is sure to change the byte while the size stays the same; `back()` on an
  // empty string is undefined.
  if (switches_.wrong_bytes && !installer.empty())
    installer.back() = static_cast<char>(~installer.back());
  return installer;
}

std::uint64_t LauncherUpdates::installer_requests() const {
  std::lock_guard lock(mutex_);
  return installer_requests_;
}

}  // namespace devserver
