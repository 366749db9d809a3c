// The game manifest, read by its own streaming reader: whatever it accepts,
// a strict JSON reader reads the same way, and it holds what the rest of the
// engine trusts without checking again.
#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "crypto/hash.h"
#include "fuzz/target.h"
#include "update/manifest.h"

using namespace corvane;
using nlohmann::json;

namespace {

// The type is tested first because get throws on a value that is not a string. The text must be
// spelled just as to_hex writes it, letter case included.
bool same_digest(const json& text, const crypto::Sha256Digest& digest) {
  return text.is_string() && text.get<std::string>() == crypto::to_hex(digest);
}

void check_chunks(const json& written, const update::GameManifest& m) {
  // A missing list arrives here as null and fails the array test. Equal lengths are settled before
  // the loop, which indexes both sides with the same i.
  fuzz::require(written.is_array() && written.size() == m.chunks.size(), "chunks as written");
  for (std::size_t i = 0; i < m.chunks.size(); ++i) {
    const update::Chunk& c = m.chunks[i];
    const json& w = written[i];
    fuzz::require(w.is_array() && w.size() == 5 && same_digest(w[0], c.sha256) && w[1] == c.size &&
                      w[2] == c.pack && w[3] == c.offset && w[4] == c.length,
                  "chunk as written");
    fuzz::require(c.pack < m.packs.size(), "chunk in a known pack");
    fuzz::require(c.size >= 1 && c.size <= update::kMaxChunkSize, "chunk size in bounds");
    fuzz::require(c.length >= 1 && c.length <= update::kMaxChunkLength, "chunk length in bounds");
    // Subtracting avoids the wrap that a sum could hide: offset UINT64_MAX - 9 with length 10
    // would add up to 0 and look small, but here it exceeds UINT64_MAX - 10 and fails.
    fuzz::require(c.offset <= UINT64_MAX - c.length, "chunk end representable");
  }
}

void check_files(const json& written, const update::GameManifest& m) {
  fuzz::require(written.is_array() && written.size() == m.files.size(), "files as written");
  bool exe_listed = false;
  for (std::size_t i = 0; i < m.files.size(); ++i) {
    const update::GameFile& f = m.files[i];
    const json& w = written[i];
    fuzz::require(w.is_array() && w.size() == 4 && w[0] == f.path && w[1] == f.size &&
                      same_digest(w[2], f.sha256) && w[3] == f.chunks,
                  "file as written");
    fuzz::require(update::is_game_path(f.path), "file path stays in the game folder");
    std::uint64_t sum = 0;
    for (std::uint32_t chunk : f.chunks) {
      // This has to come before the next two lines, which use the number as an index into the
      // chunks.
      fuzz::require(chunk < m.chunks.size(), "file chunk known");
      fuzz::require(sum <= UINT64_MAX - m.chunks[chunk].size, "file size representable");
      sum += m.chunks[chunk].size;
    }
    // Chunks of 65536 and 100 bytes need a file size of 65636; a file without chunks must have
    // size 0.
    fuzz::require(sum == f.size, "file size is its chunks' sum");
    exe_listed = exe_listed || f.path == m.exe;
  }
  fuzz::require(exe_listed, "the program is one of the files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto manifest = update::parse_manifest(text);
  if (!manifest) return 0;
  auto written = parse_json_strict(text);
  // The object test also protects the lookups below, as value() throws on other JSON types.
  fuzz::require(written.has_value() && written->is_object(), "an accepted manifest is strict JSON");
  const json& w = *written;
  // The null default makes an absent key compare unequal to the parsed name, so it ends as a
  // failed check and not as an exception.
  fuzz::require(w.value("game", json()) == manifest->game &&
                    w.value("edition", json()) == manifest->edition &&
                    w.value("label", json()) == manifest->label &&
                    w.value("variant", json()) == manifest->variant &&
                    w.value("exe", json()) == manifest->exe &&
                    w.value("packs", json()) == manifest->packs,
                "names as written");
  check_chunks(w.value("chunks", json()), *manifest);
  check_files(w.value("files", json()), *manifest);
  return 0;
}
