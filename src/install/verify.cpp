/*
 * Hashes the files a manifest names and sorts them into intact, damaged and missing. check_all
 * shares the work among a few threads and stores the states by manifest index, so verify can count
 * and list them in manifest order whatever order the threads finished in. Files in the folder that
 * the manifest does not name are not looked at.
 */
#include "install/verify.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/files.h"
#include "update/plan.h"

namespace corvane {
namespace {

enum class FileState : std::uint8_t { Ok, Damaged, Missing };

constexpr std::size_t kFilesListed = 8;

FileState check_file(const std::string& path, const update::GameFile& file) {
  if (auto digest = update::hash_file(path, file.size)) {
    return *digest == file.sha256 ? FileState::Ok : FileState::Damaged;
  }
  // Anything in the file's place that is not a readable file of its size is damage.
  return platform::metadata_no_follow(path) ? FileState::Damaged : FileState::Missing;
}

// Files are hashed on every core: reading one while hashing another keeps
// the disk and the processors busy at once.
std::vector<FileState> check_all(const std::string& dir, const update::GameManifest& manifest) {
  std::vector<FileState> states(manifest.files.size(), FileState::Missing);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The shared counter hands out each index once, so no two threads write the same state. A
    // thread stops when its index is past the end.
    for (std::size_t i = next++; i < states.size(); i = next++) {
      const auto& file = manifest.files[i];
      states[i] = check_file(update::path_in(dir, file.path), file);
    }
  };
  // The calling thread is one of the workers, so four helpers mean three new threads. A core count
  // of 0, meaning unknown, starts none and the caller does all the work.
  const unsigned helpers = std::min(std::thread::hardware_concurrency(), 4u);
  std::vector<std::jthread> threads;
  for (unsigned i = 1; i < helpers; ++i) threads.emplace_back(work);
  work();
  return states;
}

}  // namespace

VerifySummary verify(const std::string& dir, const update::GameManifest& manifest) {
  const auto states = check_all(dir, manifest);
  VerifySummary summary;
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const std::string& path = manifest.files[i].path;
    switch (states[i]) {
      case FileState::Ok: ++summary.ok; break;
      case FileState::Damaged:
        ++summary.damaged;
        if (summary.files.size() < kFilesListed) summary.files.push_back(path);
        break;
      case FileState::Missing:
        ++summary.missing;
        if (missing.size() < kFilesListed) missing.push_back(path);
        break;
    }
  }
  // Missing files only fill the places the damaged ones left: with 6 damaged and 5 missing, the
  // list holds 6 and then 2, while the counts stay complete.
  for (auto& path : missing) {
    if (summary.files.size() == kFilesListed) break;
    summary.files.push_back(std::move(path));
  }
  return summary;
}

Json verify_json(const VerifySummary& summary) {
  Json out;
  out["ok"] = summary.ok;
  out["damaged"] = summary.damaged;
  out["missing"] = summary.missing;
  out["files"] = summary.files;
  return out;
}

}  // namespace corvane
