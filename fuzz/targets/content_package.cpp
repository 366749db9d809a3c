// The content package: its manifest (as bytes whose signature already passed)
// and the entries the page is built from. The input is the manifest, then the
// entries in the manifest's name order, each part after a line "%%".
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "content/content.h"
#include "fuzz/target.h"

using namespace corvane;

namespace {

std::vector<std::string_view> parts(std::string_view text) {
  constexpr std::string_view kSeparator = "\n%%\n";
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(kSeparator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + kSeparator.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = parts(fuzz::as_text(data, size));
  auto manifest = read_verified_manifest(input.front());
  if (!manifest) return 0;
  std::map<std::string, std::string_view> entries;
  std::size_t next = 1;
  for (const auto& [name, entry] : manifest->files) {
    if (next < input.size()) entries.emplace(name, input[next++]);
  }
  const EntryReader read = [&](const std::string& name,
                               const FileEntry&) -> std::expected<std::string, std::string> {
    auto found = entries.find(name);
    if (found == entries.end()) return std::unexpected(name + " not cached");
    return std::string(found->second);
  };
  if (auto content = build_content(*manifest, read)) (void)content->dump();
  return 0;
}
