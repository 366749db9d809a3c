#include "update/power_cut.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"

namespace corvane::update::power_cut {
namespace {

namespace fs = std::filesystem;

enum class Kind { MadeFolder, CreatedFile, WroteData, Renamed, Removed };

struct Change {
  Kind kind;
  std::string path;  // the new name, the file written or the entry removed
  std::string from;  // a rename's old name
  // What must still be flushed for the change to last: folders by their
  // normal path, a file's data by "data:" and its path.
  std::set<std::string> pending;
  Removal removal;  // what a deletion would bring back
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

bool exists(const std::string& path) {
  return platform::metadata_no_follow(path).has_value();
}

void bring_back(const Removal& removal) {
  if (exists(removal.path)) return;  // a name written since holds the place
  std::error_code ignored;
  const fs::path path(removal.path);
  switch (removal.kind) {
    case Removal::Kind::File: {
      std::ofstream out(path, std::ios::binary);
      out << removal.bytes;
      break;
    }
    case Removal::Kind::Folder:
      fs::create_directory(path, ignored);
      break;
    case Removal::Kind::Link:
      fs::create_symlink(removal.bytes, path, ignored);
      break;
    case Removal::Kind::None:
      break;
  }
}

// Each end of the rename lands as its folder says; within one folder the
// rename changes a single entry, all or nothing.
void undo_rename(const Change& change, Written written) {
  const std::string new_folder = parent_key(change.path);
  const std::string old_folder = parent_key(change.from);
  const bool new_kept = written == Written::AllNames ||
                        (new_folder != old_folder && written == Written::NewNames) ||
                        !change.pending.contains(new_folder);
  const bool old_back = written != Written::AllNames && change.pending.contains(old_folder);
  if (!exists(change.path) || (old_back && exists(change.from))) return;
  std::error_code ignored;
  if (old_back && new_kept) {
    fs::copy(change.path, change.from, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             ignored);
  } else if (old_back) {
    (void)platform::rename_path(change.path, change.from, platform::Replace::No);
  } else if (!new_kept) {
    fs::remove_all(change.path, ignored);
  }
}

void undo(const Change& change, Written written) {
  std::error_code ignored;
  const fs::path path(change.path);
  switch (change.kind) {
    case Kind::MadeFolder:
      // The folder's name never reached the disk: what was put in it is lost with it.
      if (written == Written::Nothing) fs::remove_all(path, ignored);
      break;
    case Kind::CreatedFile:
      if (written == Written::Nothing) fs::remove(path, ignored);
      break;
    case Kind::WroteData:
      if (fs::is_regular_file(fs::symlink_status(path, ignored))) fs::resize_file(path, 0, ignored);
      break;
    case Kind::Renamed:
      undo_rename(change, written);
      break;
    case Kind::Removed:
      if (written != Written::AllNames) bring_back(change.removal);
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
  add({Kind::MadeFolder, path, "", {parent_key(path)}, {}});
}

void created_file(const std::string& path) {
  if (!keeping()) return;
  add({Kind::CreatedFile, path, "", {parent_key(path)}, {}});
}

void wrote_data(const std::string& path) {
  if (!keeping()) return;
  add({Kind::WroteData, path, "", {data_key(path)}, {}});
}

void renamed(const std::string& from, const std::string& to) {
  if (!keeping()) return;
  add({Kind::Renamed, to, from, {parent_key(from), parent_key(to)}, {}});
}

Removal removing(const std::string& path) {
  if (!keeping()) return {};
  auto meta = platform::metadata_no_follow(path);
  if (!meta) return {};
  Removal removal;
  removal.path = path;
  std::error_code error;
  if (meta->is_link) {
    removal.kind = Removal::Kind::Link;
    removal.bytes = fs::read_symlink(path, error).string();
  } else if (meta->kind == platform::EntryKind::Folder) {
    removal.kind = Removal::Kind::Folder;
  } else {
    // Held in memory: only a cut plan, a tool of the tests, keeps a record.
    removal.kind = Removal::Kind::File;
    std::ifstream in(fs::path(path), std::ios::binary);
    removal.bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  return removal;
}

void removed(Removal removal) {
  if (!keeping() || removal.kind == Removal::Kind::None) return;
  std::string path = removal.path;
  add({Kind::Removed, path, "", {parent_key(path)}, std::move(removal)});
}

void flushed_folder(const std::string& folder) {
  if (!keeping()) return;
  settle(folder_key(folder));
}

void flushed_file(const std::string& path) {
  if (!keeping()) return;
  settle(data_key(path));
}

void lose_unflushed(Written written) {
  Record& r = record();
  std::lock_guard hold(r.lock);
  for (auto change = r.changes.rbegin(); change != r.changes.rend(); ++change) {
    if (!change->pending.empty()) undo(*change, written);
  }
  r.changes.clear();
}

}  // namespace corvane::update::power_cut
