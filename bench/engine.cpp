// What the engine benchmarks time, one command each:
//   corvane-bench-engine manifest FILES CHUNKS OUT   writes a synthetic manifest
//   corvane-bench-engine plan MANIFEST               parses, validates and plans a fresh install
//   corvane-bench-engine stage BASE MANIFEST GAME    stages a release from BASE/packs/{name}
//   corvane-bench-engine crypto                      what SHA-256 runs on, and how fast
// Each timed command prints one JSON line: seconds and peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>

#include "common/case_mapping.h"
#include "crypto/hash.h"
#include "install/update_run.h"
#include "update/http.h"
#include "update/manifest.h"
#include "update/owner.h"
#include "update/plan.h"
#include "update/stage.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

// Opening at the end makes tellg give the size, so the buffer is allocated once and filled by a
// single read from the start.
std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// User plus system time of the whole process, all threads included, so it can exceed the wall
// time. Seconds and microseconds are summed apart: 2 s + 1 s and 600000 + 500000 microseconds give
// 3 + 1.1 = 4.1.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads both clocks as it is constructed, so the place where a Start is declared decides what the
// reported figures include.
struct Start {
  Clock::time_point wall = Clock::now();
  double cpu = cpu_seconds();
};

// CPU seconds beside the wall clock: on a loaded machine they show what the
// job itself costs.
void report(const char* what, const Start& start, const std::string& extra = "") {
  const double seconds = std::chrono::duration<double>(Clock::now() - start.wall).count();
  const double cpu = cpu_seconds() - start.cpu;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // The extra text lands just before the closing brace, so it must be empty or begin with a comma
  // and hold whole JSON members. Linux gives ru_maxrss in KiB, hence the 1024; it is the peak
  // since the process began, not since the start point.
  std::printf("{\"bench\":\"%s\",\"seconds\":%.3f,\"cpuSeconds\":%.3f,\"peakMB\":%.1f%s}\n",
              what, seconds, cpu, static_cast<double>(usage.ru_maxrss) / 1024.0, extra.c_str());
}

// Hashing a number's decimal text gives a well-formed digest that is the same in every run, with
// no content behind it.
std::string hex_of(std::uint64_t n) { return crypto::sha256_hex(std::to_string(n)); }

// Two chunks per file on average, paths in nested folders as games have them.
int write_manifest(std::uint64_t files, std::uint64_t chunks, const char* out) {
  std::FILE* f = std::fopen(out, "wb");
  if (f == nullptr) return 1;
  std::fprintf(f, "{\"format\":1,\"game\":\"bench\",\"edition\":\"base\",\"label\":\"1.0.0a\","
                  "\"variant\":\"x64\",\"exe\":\"Game.exe\",\"packs\":[\"%s\"],\"chunks\":[",
               hex_of(0).c_str());
  const std::uint64_t size = 65536;
  for (std::uint64_t c = 0; c < chunks; ++c) {
    // A row is digest, size, pack index, offset and stored length. Chunks lie end to end in the
    // single pack, so chunk 2 starts at 2 * 65536 = 131072. Their digests count from 1 because 0
    // already names the pack.
    std::fprintf(f, "%s[\"%s\",%llu,0,%llu,%llu]", c ? "," : "", hex_of(c + 1).c_str(),
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(c * size),
                 static_cast<unsigned long long>(size));
  }
  std::fputs("],\"files\":[", f);
  // Whole division gives each file equally many chunks: 7 chunks over 3 files make 2 each, and
  // chunk 6 is listed without belonging to a file.
  const std::uint64_t per_file = chunks / files;
  for (std::uint64_t i = 0; i < files; ++i) {
    // The program named as "exe" has to be among the files, so file 0 takes that name. The asset
    // number keeps the other paths distinct: file 1000 is Data/Area30/Zone1000/asset1000.pak.
    const std::string path = i == 0 ? std::string("Game.exe")
                                    : "Data/Area" + std::to_string(i % 97) + "/Zone" +
                                          std::to_string(i % 1009) + "/asset" + std::to_string(i) + ".pak";
    std::fprintf(f, "%s[\"%s\",%llu,\"%s\",[", i ? "," : "", path.c_str(),
                 static_cast<unsigned long long>(per_file * size), hex_of(files + i).c_str());
    for (std::uint64_t k = 0; k < per_file; ++k) {
      std::fprintf(f, "%s%llu", k ? "," : "", static_cast<unsigned long long>(i * per_file + k));
    }
    std::fputs("]]", f);
  }
  std::fputs("]}", f);
  // Buffered output may be written only at the close, so a full disk can first show here.
  return std::fclose(f) == 0 ? 0 : 1;
}

int plan(const char* manifest_file) {
  const std::string text = read_all(manifest_file);
  // The clock starts after the file is read, so plan times no disk read of the manifest; stage
  // starts its clock before reading.
  const Start start;
  auto m = update::parse_manifest(text);
  if (!m) {
    std::fprintf(stderr, "%s\n", m.error().c_str());
    return 1;
  }
  // Taken from the same start point, so the parse time is a part of the total seconds and not an
  // addition to them.
  const double parsed = std::chrono::duration<double>(Clock::now() - start.wall).count();
  const std::string game = "/nonexistent/bench-game";
  auto planned = update::plan_update(*m, nullptr, update::scan_local(game, *m, nullptr));
  if (!planned) return 1;
  char split[64];
  std::snprintf(split, sizeof split, ",\"parseSeconds\":%.3f", parsed);
  report("plan", start,
         split + std::string(",\"files\":") + std::to_string(m->files.size()) + ",\"chunks\":" +
             std::to_string(m->chunks.size()) + ",\"requests\":" + std::to_string(planned->requests.size()));
  return 0;
}

int stage(const char* base, const char* manifest_file, const char* game) {
  const Start start;
  auto m = update::parse_manifest(read_all(manifest_file));
  if (!m) {
    std::fprintf(stderr, "%s\n", m.error().c_str());
    return 1;
  }
  const StagedRelease staged = stage_release(game, base, *m);
  if (!staged.built) {
    std::fprintf(stderr, "%s\n", staged.built.error().text().c_str());
    return 1;
  }
  report("stage", start, ",\"downloaded\":" + std::to_string(staged.counters.downloaded));
  return 0;
}

// The features libgcrypt uses and SHA-256's speed over 64 MiB in memory: the
// figure that tells one kind of machine from the other.
int crypto_report() {
  const std::string features = crypto::hardware_features();
  // The spaces around the list let a name match as a whole word even when it stands first or last.
  const bool extensions = (" " + features + " ").find(" intel-shaext ") != std::string::npos ||
                          (" " + features + " ").find(" arm-sha2 ") != std::string::npos;
  const std::string bytes(64u << 20, 'x');
  const Start start;
  (void)crypto::sha256(bytes);
  const double seconds = std::chrono::duration<double>(Clock::now() - start.wall).count();
  // 64 MiB is 64 * 1.048576 = 67.1 million bytes, so a run of 0.05 s prints as 1342 MB/s.
  std::printf("SHA-256 %s the SHA extensions, %.0f MB/s; hardware features: %s\n",
              extensions ? "through" : "without", 64.0 * 1.048576 / seconds, features.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "manifest" && argc == 5) {
    return write_manifest(std::stoull(argv[2]), std::stoull(argv[3]), argv[4]);
  }
  if (command == "plan" && argc == 3) return plan(argv[2]);
  if (command == "stage" && argc == 5) return stage(argv[2], argv[3], argv[4]);
  if (command == "crypto" && argc == 2) return crypto_report();
  std::fprintf(stderr, "usage: corvane-bench-engine manifest FILES CHUNKS OUT | plan MANIFEST | "
                       "stage BASE MANIFEST GAME | crypto\n");
  return 2;
}
