#include "update/power_cut.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"

namespace corvane::update::power_cut {
namespace {

namespace fs = std::filesystem;

enum class Kind { MadeFolder, CreatedFile, WroteData, Renamed };

struct Change {
  Kind kind;
  std::string path;  // the new name, or the file written
  std::string from;  // a rename's old name
  // What must still be flushed for the change to last: folders by their
  // normal path, a file's data by "data:" and its path.
  std::set<std::string> pending;
};

struct Record {
  std::mutex lock;
  // Read without the lock first: outside the crash tests nothing is kept, and
  // the swap's every rename and flush must not pay for keys and a lock.
  std::atomic<bool> on = false;
  std::vector<Change> changes;
};

Record& record() {
  static Record state;
  return state;
}

std::string folder_key(std::string_view folder) {
  return platform::normal_path(folder);
}

std::string data_key(std::string_view path) {
  return "data:" + platform::normal_path(path);
}

std::string parent_key(const std::string& path) {
  return folder_key(platform::parent_path(platform::normal_path(path)));
}

void add(Change change) {
  Record& r = record();
  std::lock_guard hold(r.lock);
  if (r.on) r.changes.push_back(std::move(change));
}

bool keeping() {
  return record().on.load(std::memory_order_relaxed);
}

void settle(const std::string& key) {
  Record& r = record();
  std::lock_guard hold(r.lock);
  for (Change& change : r.changes) change.pending.erase(key);
}

void undo(const Change& change) {
  std::error_code ignored;
  const fs::path path(change.path);
  switch (change.kind) {
    case Kind::MadeFolder:
      // The folder's name never reached the disk: what was put in it is lost with it.
      fs::remove_all(path, ignored);
      break;
    case Kind::CreatedFile:
      fs::remove(path, ignored);
      break;
    case Kind::WroteData:
      if (fs::is_regular_file(fs::symlink_status(path, ignored))) fs::resize_file(path, 0, ignored);
      break;
    case Kind::Renamed:
      if (platform::metadata_no_follow(change.path) && !platform::metadata_no_follow(change.from)) {
        (void)platform::rename_path(change.path, change.from, platform::Replace::No);
      }
      break;
  }
}

}  // namespace

void keep(bool on) {
  Record& r = record();
  std::lock_guard hold(r.lock);
  r.on = on;
  r.changes.clear();
}

void made_folder(const std::string& path) {
  if (!keeping()) return;
  add({Kind::MadeFolder, path, "", {parent_key(path)}});
}

void created_file(const std::string& path) {
  if (!keeping()) return;
  add({Kind::CreatedFile, path, "", {parent_key(path)}});
}

void wrote_data(const std::string& path) {
  if (!keeping()) return;
  add({Kind::WroteData, path, "", {data_key(path)}});
}

void renamed(const std::string& from, const std::string& to) {
  if (!keeping()) return;
  add({Kind::Renamed, to, from, {parent_key(from), parent_key(to)}});
}

void flushed_folder(const std::string& folder) {
  if (!keeping()) return;
  settle(folder_key(folder));
}

void flushed_file(const std::string& path) {
  if (!keeping()) return;
  settle(data_key(path));
}

void lose_unflushed() {
  Record& r = record();
  std::lock_guard hold(r.lock);
  for (auto change = r.changes.rbegin(); change != r.changes.rend(); ++change) {
    if (!change->pending.empty()) undo(*change);
  }
  r.changes.clear();
}

}  // namespace corvane::update::power_cut
