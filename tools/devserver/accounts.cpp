/*
 * Plays the account server in memory: a code is redeemed for a pair of tokens, and the refresh
 * token is then exchanged for new pairs. A session is only a number that ties together entries in
 * the refresh, access and renewed maps. One mutex guards those maps, the codes and the switches;
 * public methods take it, while issue and regrant rely on their caller holding it. parse_switches
 * builds a complete set of switches from JSON before set_switches installs it.
 */
#include "accounts.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>

namespace devserver {
namespace {

// Writes two digits per byte, so 24 bytes give 48 characters.
std::string random_hex(std::size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  std::string out;
  for (const char c : raw) {
    out += kHex[(static_cast<unsigned char>(c) >> 4) & 0x0F];
    out += kHex[static_cast<unsigned char>(c) & 0x0F];
  }
  return out;
}

// Collects bits from the left and emits a character for every six. At most four bits are left over
// before the next byte, so older bits shifted out of the 32-bit buffer have already been written.
std::string base64url(const unsigned char* data, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    buffer = (buffer << 8) | data[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 0x3F];
    }
  }
  // The last two or four bits are filled up with zeros on the right: the single byte 0xFF gives
  // "_" and then "w".
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
  return out;
}

// A field of the wrong JSON type throws here; parse_switches catches it and turns it into the
// problem text.
bool read_answer(const nlohmann::json& value, FixedAnswer& out, std::string& problem) {
  if (!value.is_object()) {
    problem = "an answer must be an object";
    return false;
  }
  out.status = value.value("status", 0);
  if (out.status != 0 && (out.status < 100 || out.status > 599)) {
    problem = "status must be an HTTP status code";
    return false;
  }
  if (value.contains("reason")) out.reason = value["reason"].get<std::string>();
  if (value.contains("body")) out.body = value["body"].get<std::string>();
  out.hang_seconds = value.value("hangSeconds", std::uint64_t{0});
  out.hold_seconds = value.value("holdSeconds", std::uint64_t{0});
  return true;
}

bool read_rotation(const nlohmann::json& body, Rotation& out, std::string& problem) {
  const std::string name = body.value("rotation", std::string("grace"));
  if (name == "grace") {
    out = Rotation::grace;
  } else if (name == "strict") {
    out = Rotation::strict;
  } else {
    problem = "rotation must be grace or strict";
    return false;
  }
  return true;
}

}  // namespace

// Only the size bytes EVP_Digest reports are encoded, not the whole array: 32 bytes become 43
// characters.
std::string s256_challenge(const std::string& verifier) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return base64url(digest.data(), size);
}

std::optional<AccountSwitches> parse_switches(const nlohmann::json& body, std::string& problem) {
  if (!body.is_object()) {
    problem = "expected a JSON object";
    return std::nullopt;
  }
  // Starts from defaults rather than the current switches, so a key left out of the request goes
  // back to its default.
  AccountSwitches switches;
  try {
    switches.approve_at_once = body.value("approveAtOnce", false);
    switches.cancel_at_once = body.value("cancelAtOnce", false);
    switches.expires_in = body.value("expiresIn", std::uint64_t{3600});
    if (!read_rotation(body, switches.rotation, problem)) return std::nullopt;
    if (body.contains("profile")) switches.profile = body["profile"];
    if (body.contains("answers")) {
      for (const auto& [path, value] : body["answers"].items()) {
        FixedAnswer answer;
        if (!read_answer(value, answer, problem)) return std::nullopt;
        switches.answers[path] = answer;
      }
    }
  } catch (const nlohmann::json::exception& e) {
    problem = e.what();
    return std::nullopt;
  }
  // Covers a profile that was left out, which is still null here, as well as one of another JSON
  // type.
  if (!switches.profile.is_object()) switches.profile = default_profile();
  return switches;
}

nlohmann::json default_profile() {
  return {
      {"edition", "deluxe"},
      {"membership", "Patron"},
      {"username", "dev-player"},
      {"games", {{"hollow-tide", {{"editions", {"base", "deluxe"}}, {"tester", false}}}}},
  };
}

Accounts::Accounts() {
  switches_.profile = default_profile();
}

// Tokens already issued keep their expiry. A change to strict takes effect at once, even for
// tokens retired under grace, because regrant looks at the current switch.
void Accounts::set_switches(AccountSwitches switches) {
  std::lock_guard lock(mutex_);
  switches_ = std::move(switches);
}

AccountSwitches Accounts::switches() const {
  std::lock_guard lock(mutex_);
  return switches_;
}

std::string Accounts::issue_code(const std::string& challenge, const std::string& redirect_uri) {
  std::lock_guard lock(mutex_);
  auto code = random_hex(24);
  codes_[code] = {challenge, redirect_uri};
  return code;
}

// Must not lock: the callers already hold the mutex, which is not recursive. A lifetime of 0 gives
// an access token that valid_access refuses from the start.
IssuedTokens Accounts::issue(std::uint64_t session) {
  IssuedTokens tokens{"at-" + random_hex(24), "rt-" + random_hex(32), switches_.expires_in};
  refresh_[tokens.refresh_token] = session;
  access_[tokens.access_token] = {
      session, std::chrono::steady_clock::now() + std::chrono::seconds(tokens.expires_in)};
  return tokens;
}

std::optional<IssuedTokens> Accounts::redeem_code(const std::string& code,
                                                  const std::string& verifier,
                                                  const std::string& redirect_uri) {
  std::lock_guard lock(mutex_);
  const auto found = codes_.find(code);
  if (found == codes_.end()) return std::nullopt;
  const Code issued = found->second;
  // Erased before the checks so that a failed attempt spends the code too; the copy above is
  // needed because erasing invalidates the iterator.
  codes_.erase(found);
  if (issued.redirect_uri != redirect_uri || s256_challenge(verifier) != issued.challenge) {
    return std::nullopt;
  }
  return issue(next_session_++);
}

// With grace, renewing A gives B. Sending A again within the minute gives B once more if B is
// unspent, and a third try with A gets nothing. Access tokens from before the renewal stay valid
// until they expire.
std::optional<IssuedTokens> Accounts::rotate(const std::string& refresh_token) {
  constexpr auto kGrace = std::chrono::minutes(1);
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Must come before the call to regrant, which doesn't check the grace time itself.
  std::erase_if(renewed_, [now](const auto& entry) { return entry.second.until <= now; });
  const auto found = refresh_.find(refresh_token);
  if (found == refresh_.end()) return regrant(refresh_token);
  const auto session = found->second;
  refresh_.erase(found);
  auto tokens = issue(session);
  if (switches_.rotation == Rotation::grace) renewed_[refresh_token] = {session, tokens, now + kGrace};
  return tokens;
}

std::optional<IssuedTokens> Accounts::regrant(const std::string& refresh_token) {
  const auto found = renewed_.find(refresh_token);
  if (found == renewed_.end() || switches_.rotation != Rotation::grace) return std::nullopt;
  const Renewed renewed = found->second;
  renewed_.erase(found);  // once
  // Once the successor has been spent the session has moved on, and the old
  // token has nothing left to recover.
  if (!refresh_.contains(renewed.successor.refresh_token)) return std::nullopt;
  IssuedTokens again = renewed.successor;
  const auto access = access_.find(again.access_token);
  if (access == access_.end()) return std::nullopt;
  const auto left = access->second.until - std::chrono::steady_clock::now();
  // The successor keeps its original expiry, so only the remaining whole seconds are reported:
  // 3600 seconds asked for again after 20.4 gives 3579. The clamp to 0 keeps a negative rest from
  // wrapping to a huge unsigned number.
  again.expires_in = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(left).count()));
  return again;
}

bool Accounts::valid_access(const std::string& access_token) const {
  std::lock_guard lock(mutex_);
  const auto found = access_.find(access_token);
  return found != access_.end() && found->second.until > std::chrono::steady_clock::now();
}

// Expiry isn't checked, so an expired access token can still end its session.
bool Accounts::end_session(const std::string& access_token) {
  std::lock_guard lock(mutex_);
  const auto found = access_.find(access_token);
  if (found == access_.end()) return false;
  // Copied out because the second erase below removes the entry found points to.
  const auto session = found->second.session;
  std::erase_if(refresh_, [&](const auto& entry) { return entry.second == session; });
  std::erase_if(access_, [&](const auto& entry) { return entry.second.session == session; });
  std::erase_if(renewed_, [&](const auto& entry) { return entry.second.session == session; });
  return true;
}

}  // namespace devserver
