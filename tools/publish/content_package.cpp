/*
 * Turns a folder into a signed content package. The whole source is read into memory and hashed
 * first, then optionally checked, then described by a manifest that is signed, and only after that
 * is anything written to the output, so a bad source or a failed signature leaves an earlier
 * package untouched. The map of entries, sorted by name, feeds the checks, the manifest, the blobs
 * and the clean-up alike.
 */
#include "publish/content_package.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "common/strict_json.h"
#include "crypto/hash.h"
#include "platform/files.h"

namespace corvane::publish {
namespace {

namespace fs = std::filesystem;

// A file's content in memory with its SHA-256 in hex, which serves both as the manifest value and
// as the blob's file name.
struct Entry {
  std::string bytes;
  std::string sha256;
};

// Any ".." is refused wherever it stands, so "a..b" fails as well as "../a". Capitals, spaces and
// backslashes fall outside the allowed set.
bool valid_name(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                         c == '.' || c == '/';
    if (!allowed) return false;
  }
  return true;
}

// The entries whose JSON is checked before packaging; other files, even ones ending in ".json", go
// in without being parsed.
bool parsed_by_launcher(const std::string& name) {
  return name == "catalog.json" || name == "links.json" || name == "launcher.json" ||
         (name.starts_with("strings/") && name.ends_with(".json"));
}

std::expected<std::map<std::string, Entry>, std::string> read_entries(const fs::path& source) {
  std::map<std::string, Entry> entries;
  std::error_code error;
  fs::recursive_directory_iterator it(source, error), end;
  if (error) return std::unexpected(source.string() + ": " + error.message());
  for (; it != end; it.increment(error)) {
    if (error) return std::unexpected(source.string() + ": " + error.message());
    // symlink_status looks at the link itself, so a symbolic link is refused as not a regular file
    // instead of pulling in content from outside the source.
    const auto status = it->symlink_status();
    if (fs::is_directory(status)) continue;
    const std::string name = it->path().lexically_relative(source).generic_string();
    if (!fs::is_regular_file(status)) return std::unexpected(name + ": not a regular file");
    auto bytes = platform::read_file(it->path().string());
    if (!bytes) return std::unexpected(bytes.error().text());
    std::string digest = crypto::sha256_hex(*bytes);
    entries.emplace(name, Entry{std::move(*bytes), std::move(digest)});
  }
  return entries;
}

// Stops at the first problem in name order. The size of each entry is tested before its JSON is
// parsed, and the total only after all entries have passed on their own.
std::expected<void, std::string> check_for_launcher(const std::map<std::string, Entry>& entries) {
  std::uint64_t total = 0;
  for (const auto& [name, entry] : entries) {
    if (!valid_name(name))
      return std::unexpected(name + ": not a valid entry name (a-z 0-9 - _ . / only, no \"..\")");
    // Exactly 4 MiB, 4194304 bytes, is still accepted; one byte more is refused. The total below
    // works the same way.
    if (entry.bytes.size() > kMaxEntrySize) return std::unexpected(name + ": larger than 4 MiB");
    if (parsed_by_launcher(name)) {
      auto parsed = parse_json_strict(entry.bytes);
      if (!parsed) return std::unexpected(name + ": " + parsed.error());
    }
    total += entry.bytes.size();
  }
  if (total > kMaxPackageSize) return std::unexpected(std::string("package larger than 32 MiB"));
  for (const char* required : {"catalog.json", "links.json", "launcher.json"})
    if (!entries.contains(required)) return std::unexpected(std::string(required) + " missing");
  return {};
}

// JSON objects keep their keys sorted here, so the same entries give the same text byte for byte.
// The signature covers exactly this string, final newline included, so it must be written out
// unchanged.
std::string manifest_text(const std::map<std::string, Entry>& entries) {
  nlohmann::json files = nlohmann::json::object();
  for (const auto& [name, entry] : entries)
    files[name] = {{"sha256", entry.sha256}, {"size", entry.bytes.size()}};
  return nlohmann::json{{"version", 1}, {"files", files}}.dump(2) + "\n";
}

// The temporary file lies beside its target, as ".manifest.json.tmp" for "manifest.json", so the
// rename that puts it in place stays within one folder.
std::expected<void, std::string> write_whole(const fs::path& target, std::string_view bytes) {
  std::string temp_name = ".";
  temp_name += target.filename().string();
  temp_name += ".tmp";
  const fs::path temp = target.parent_path() / temp_name;
  auto written = platform::write_file_atomic(target.string(), temp.string(), bytes);
  if (!written) return std::unexpected(written.error().text());
  return {};
}

// Blob files named by a digest no entry has any more. Failures are left for
// the next run: a stale blob harms nobody.
void remove_stale_blobs(const fs::path& files, const std::map<std::string, Entry>& entries) {
  // Entries with equal content share a digest, so the blob stays as long as one of them still uses
  // it.
  std::set<std::string> wanted;
  for (const auto& [name, entry] : entries) wanted.insert(entry.sha256);
  auto names = platform::list_folder(files.string());
  if (!names) return;
  // Whatever else is in the folder goes too, since any name that is not a wanted digest counts as
  // stale.
  for (const auto& name : *names)
    if (!wanted.contains(name)) (void)platform::remove_file((files / name).string());
}

}  // namespace

std::expected<PackageSummary, std::string> build_content_package(const fs::path& source,
                                                                 const fs::path& output,
                                                                 const SecretKey& key,
                                                                 const std::string& trusted_comment,
                                                                 Checks checks) {
  auto entries = read_entries(source);
  if (!entries) return std::unexpected(entries.error());
  if (checks == Checks::Launcher) {
    if (auto checked = check_for_launcher(*entries); !checked)
      return std::unexpected(checked.error());
  }

  // Signed before the output folder is touched, so a failure to sign changes nothing there.
  const std::string manifest = manifest_text(*entries);
  auto signature = sign_document(manifest, key, trusted_comment);
  if (!signature) return std::unexpected(signature.error());

  const fs::path files = output / "files";
  if (auto created = platform::create_folders(files.string()); !created)
    return std::unexpected(created.error().text());
  PackageSummary summary;
  for (const auto& [name, entry] : *entries) {
    // Two entries with the same content write the same blob twice, which is harmless. The summary
    // still counts both: two equal files of 100 bytes give 2 entries and 200 bytes, but one blob.
    if (auto written = write_whole(files / entry.sha256, entry.bytes); !written)
      return std::unexpected(written.error());
    summary.entries += 1;
    summary.total_size += entry.bytes.size();
  }
  if (auto written = write_whole(output / "manifest.json", manifest); !written)
    return std::unexpected(written.error());
  if (auto written = write_whole(output / "manifest.json.minisig", *signature); !written)
    return std::unexpected(written.error());
  // Must come after the new manifest is in place, because until then the old manifest may still
  // refer to these blobs.
  remove_stale_blobs(files, *entries);
  return summary;
}

}  // namespace corvane::publish
