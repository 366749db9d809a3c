// Texts the program shows when its page cannot, such as the message that
// WebView2's runtime is missing: taken from the page's own language tables at
// build time, so that they speak the page's languages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvane {

struct NativeText {
  std::string_view language;  // as the page's table is named: "de", "pt-br", "zh-hant"
  std::string_view key;       // without the tables' "native." prefix
  std::string_view text;
};

// Every language's texts; made by the build.
std::span<const NativeText> native_texts();

// The page's language for a language tag of the system ("pt-BR", "zh-Hant-TW",
// "es-MX"), chosen as the page chooses; English when the page has none.
std::string native_language_for(std::string_view tag);

// `key` in `language`, or in English where that language lacks it.
std::string native_text(std::string_view language, std::string_view key);

}  // namespace corvane
