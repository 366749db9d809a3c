#include <gtest/gtest.h>

#include "shell/native_texts.h"

namespace corvane {
namespace {

// Windows' language tags reach the page's table the page itself would choose.
TEST(NativeTexts, ChoosesThePagesLanguageForTheSystemsTag) {
  const std::pair<const char*, const char*> cases[] = {
      {"de-DE", "de"},       {"fr-CA", "fr"},         {"en-GB", "en"},
      {"es-ES", "es-es"},    {"es", "es-es"},         {"es-MX", "es-419"},
      {"pt-PT", "pt-pt"},    {"pt-BR", "pt-br"},      {"pt", "pt-br"},
      {"zh-CN", "zh-hans"},  {"zh-TW", "zh-hant"},    {"zh-Hant-HK", "zh-hant"},
      {"zh-HK", "zh-hant"},  {"zh-Hans-SG", "zh-hans"}, {"ja-JP", "ja"},
      {"nl-NL", "en"},       {"", "en"},
  };
  for (const auto& [tag, language] : cases) EXPECT_EQ(native_language_for(tag), language) << tag;
}

// Every language the page has carries the message, and one it lacks reads English.
TEST(NativeTexts, TheRuntimeMessageSpeaksThePagesLanguages) {
  const std::string english = native_text("en", "runtimeMissing.text");
  EXPECT_NE(english.find("WebView2 Runtime"), std::string::npos) << english;
  for (const char* language : {"de", "es-419", "ja", "zh-hant"}) {
    const std::string text = native_text(language, "runtimeMissing.text");
    EXPECT_NE(text, english) << language;
    EXPECT_NE(text.find("WebView2"), std::string::npos) << language;
  }
  EXPECT_EQ(native_text("de", "runtimeMissing.title"), "Corvane kann nicht starten");
  EXPECT_EQ(native_text("nl", "runtimeMissing.text"), english);
}

}  // namespace
}  // namespace corvane
