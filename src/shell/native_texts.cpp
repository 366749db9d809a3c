/*
 * Picks the language table for a system language tag and looks texts up in it. The tag is split
 * into lower-case parts: the first names the language, and a script or region after it decides
 * between the variants of Spanish, Portuguese and Chinese. A lookup falls back to English and then
 * to the key itself, so a missing text still shows something.
 */
#include "shell/native_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace corvane {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Splits at '-' and '_': "zh-Hant_TW" gives "zh", "hant", "tw". The loop also runs when start
// equals the size, so an empty tag yields one empty part and the caller's front() is valid.
std::vector<std::string> subtags(std::string_view tag) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= tag.size()) {
    const size_t end = std::min(tag.find_first_of("-_", start), tag.size());
    parts.push_back(lower(tag.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

bool is_script(const std::string& part) {
  return part.size() == 4 && std::ranges::all_of(part, [](unsigned char c) { return std::isalpha(c); });
}

// Two letters, or the three digits of a UN area ("419").
bool is_region(const std::string& part) {
  const auto all = [&](int (*kind)(int)) {
    return std::ranges::all_of(part, [kind](unsigned char c) { return kind(c) != 0; });
  };
  return (part.size() == 2 && all(std::isalpha)) || (part.size() == 3 && all(std::isdigit));
}

// Languages whose every region reads the same table.
constexpr std::array kSameAsPrimary = {"en", "fr", "it", "de", "pl", "tr", "ru", "ja", "ko"};

}  // namespace

// The same choice as the page's own automatic language.
std::string native_language_for(std::string_view tag) {
  const auto parts = subtags(tag);
  const std::string& primary = parts.front();
  std::string script;
  std::string region;
  for (size_t i = 1; i < parts.size(); ++i) {
    // A script counts only ahead of the region, and the first of each is kept; other parts are
    // skipped.
    if (script.empty() && region.empty() && is_script(parts[i])) {
      script = parts[i];
    } else if (region.empty() && is_region(parts[i])) {
      region = parts[i];
    }
  }
  if (std::ranges::find(kSameAsPrimary, primary) != kSameAsPrimary.end()) return primary;
  // Plain "es" reads "es-es" while "es-MX" reads "es-419"; plain "pt" reads "pt-br".
  if (primary == "es") return region.empty() || region == "es" ? "es-es" : "es-419";
  if (primary == "pt") return region == "pt" ? "pt-pt" : "pt-br";
  if (primary == "zh") {
    const bool traditional = script == "hant" || region == "tw" || region == "hk" || region == "mo";
    return traditional ? "zh-hant" : "zh-hans";
  }
  return "en";
}

std::string native_text(std::string_view language, std::string_view key) {
  const auto texts = native_texts();
  const auto in = [&](std::string_view wanted) -> const NativeText* {
    const auto found = std::ranges::find_if(
        texts, [&](const NativeText& t) { return t.language == wanted && t.key == key; });
    return found == texts.end() ? nullptr : &*found;
  };
  if (const auto* text = in(language)) return std::string(text->text);
  if (const auto* text = in("en")) return std::string(text->text);
  return std::string(key);
}

}  // namespace corvane
