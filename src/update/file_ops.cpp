#include "update/file_ops.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/open_folder.h"
#include "platform/path.h"
#include "update/power_cut.h"

namespace corvane::update::file_ops {
namespace {

enum class FaultMode { None, Stop, Cut, Fail, FailFrom, Pause };

struct FaultPlan {
  FaultMode mode = FaultMode::None;
  std::uint64_t at = 0;
  power_cut::Written written = power_cut::Written::Nothing;  // for a cut
};

#ifdef CORVANE_DEV

FaultPlan parse_plan(const std::optional<std::string>& text) {
  if (!text) return {};
  const std::size_t colon = text->find(':');
  if (colon == std::string::npos) return {};
  const std::string mode = text->substr(0, colon);
  char* end = nullptr;
  const unsigned long long at = std::strtoull(text->c_str() + colon + 1, &end, 10);
  if (end == text->c_str() + colon + 1 || *end != '\0' || at == 0) return {};
  if (mode == "stop") return {FaultMode::Stop, at};
  if (mode == "cut") return {FaultMode::Cut, at, power_cut::Written::Nothing};
  if (mode == "cut-new-names") return {FaultMode::Cut, at, power_cut::Written::NewNames};
  if (mode == "cut-all-names") return {FaultMode::Cut, at, power_cut::Written::AllNames};
  if (mode == "fail") return {FaultMode::Fail, at};
  if (mode == "fail-from") return {FaultMode::FailFrom, at};
  if (mode == "pause") return {FaultMode::Pause, at};
  return {};
}

// Writes the gate file and waits until someone removes it: the process stays
// in the middle of its change for as long as a test needs it there.
void wait_at_gate() {
  const auto gate = platform::environment_variable(kGateVariable);
  if (!gate || gate->empty()) return;
  if (!platform::write_small_file(*gate, "paused\n")) return;
  while (platform::metadata_no_follow(*gate)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct Faults {
  std::once_flag loaded;
  std::mutex lock;
  FaultPlan plan;
  std::atomic<std::uint64_t> count{0};
  OperationHook hook;
};

Faults& faults() {
  static Faults state;
  return state;
}

FaultPlan current_plan() {
  Faults& f = faults();
  std::call_once(f.loaded, [&f] {
    std::lock_guard hold(f.lock);
    f.plan = parse_plan(platform::environment_variable(kFaultVariable));
    // A launcher started with a cut plan keeps the record from its first
    // operation on, or its cut would be a mere stop.
    power_cut::keep(f.plan.mode == FaultMode::Cut);
  });
  std::lock_guard hold(f.lock);
  return f.plan;
}

void run_hook(const char* op, const std::string& path) {
  OperationHook hook;
  {
    std::lock_guard hold(faults().lock);
    hook = faults().hook;
  }
  if (hook) hook(op, path);
}

// Counts the operation; ends the process or answers an injected error when
// the plan says so.
Result<void> fault_point(const char* op, const std::string& path) {
  const FaultPlan plan = current_plan();
  const std::uint64_t number = faults().count.fetch_add(1) + 1;
  const bool hit = plan.mode == FaultMode::FailFrom ? number >= plan.at : number == plan.at;
  if (plan.mode == FaultMode::None || !hit) {
    run_hook(op, path);
    return {};
  }
  if (plan.mode == FaultMode::Cut) power_cut::lose_unflushed(plan.written);
  if (plan.mode == FaultMode::Stop || plan.mode == FaultMode::Cut) std::_Exit(kStopExitCode);
  if (plan.mode == FaultMode::Pause) {
    wait_at_gate();
    run_hook(op, path);
    return {};
  }
  platform::OsError error;
  error.op = op;
  error.path = path;
  error.code = 5;  // EIO and ERROR_ACCESS_DENIED alike: nothing callers look at
  error.message = "injected I/O error";
  return std::unexpected(std::move(error));
}

// Flushes are steps of their own only under a cut plan, where one may fall
// between the flushes of a rename's two folders or between a file's data and
// its name. A stop keeps every write, so a stop at a flush would leave what
// the stop at the next operation leaves.
Result<void> flush_point(const char* op, const std::string& path) {
  if (current_plan().mode != FaultMode::Cut) return {};
  return fault_point(op, path);
}

#else

Result<void> fault_point(const char*, const std::string&) {
  return {};
}

Result<void> flush_point(const char*, const std::string&) {
  return {};
}

#endif

Result<void> sync_folder(const std::string& folder) {
  if (auto point = flush_point("flush folder", folder); !point) return point;
  auto synced = platform::sync_folder(folder);
  if (synced) power_cut::flushed_folder(folder);
  return synced;
}

Result<void> sync_open(const platform::OpenFolder& folder) {
  if (auto point = flush_point("flush folder", folder.path()); !point) return point;
  auto synced = folder.sync();
  if (synced) power_cut::flushed_folder(folder.path());
  return synced;
}

// A rename survives a power cut only once both folders' entries are on the
// disk; the new name first, so that the file is never without one.
Result<void> sync_parents(const std::string& from, const std::string& to) {
  const std::string from_parent(platform::parent_path(from));
  const std::string to_parent(platform::parent_path(to));
  if (auto synced = sync_folder(to_parent); !synced) return synced;
  if (from_parent == to_parent) return {};
  return sync_folder(from_parent);
}

// One removal of `path` as a step of the fault plan, kept in the power
// cut's record so that a cut can bring the entry back.
template <class Remove>
Result<void> removal(const char* op, const std::string& path, Remove remove) {
  if (auto point = fault_point(op, path); !point) return point;
  power_cut::Removal kept = power_cut::removing(path);
  auto removed = remove();
  if (removed) power_cut::removed(std::move(kept));
  return removed;
}

platform::OsError outside(const std::string& root, const std::string& path) {
  platform::OsError error;
  error.op = "create folder";
  error.path = path;
  error.code = 22;  // EINVAL and ERROR_INVALID_NAME alike: nothing callers look at
  error.message = path + " is outside " + root;
  return error;
}

}  // namespace

void reload_faults() {
#ifdef CORVANE_DEV
  Faults& f = faults();
  (void)current_plan();  // the first load must not run after this one
  std::lock_guard hold(f.lock);
  f.plan = parse_plan(platform::environment_variable(kFaultVariable));
  f.count.store(0);
  power_cut::keep(f.plan.mode == FaultMode::Cut);
#endif
}

void set_operation_hook(OperationHook hook) {
#ifdef CORVANE_DEV
  std::lock_guard hold(faults().lock);
  faults().hook = std::move(hook);
#else
  (void)hook;
#endif
}

std::uint64_t operations_counted() {
#ifdef CORVANE_DEV
  return faults().count.load();
#else
  return 0;
#endif
}

void FolderFlushes::note(std::string folder, const std::string& during) {
  if (!noted_.insert(folder).second) return;
  pending_.emplace_back(std::move(folder), during);
}

std::expected<void, FolderFlushes::Failure> FolderFlushes::flush() {
  auto pending = std::move(pending_);
  pending_.clear();
  noted_.clear();
  for (const auto& [folder, during] : pending) {
    if (auto synced = sync_folder(folder); !synced) {
      return std::unexpected(Failure{during, synced.error()});
    }
  }
  return {};
}

Result<void> move(const std::string& from, const std::string& to, FolderFlushes* later) {
  if (auto point = fault_point("rename", from); !point) return point;
  if (auto renamed = platform::rename_path(from, to, platform::Replace::No); !renamed) {
    return renamed;
  }
  power_cut::renamed(from, to);
  if (later == nullptr) return sync_parents(from, to);
  // The new name first, as sync_parents does.
  later->note(std::string(platform::parent_path(to)), from);
  later->note(std::string(platform::parent_path(from)), from);
  return {};
}

Result<void> move_at(const platform::OpenFolder& from, std::string_view from_name,
                     const platform::OpenFolder& to, std::string_view to_name,
                     FolderFlushes* later) {
  const std::string from_path = from.path_of(from_name);
  if (auto point = fault_point("rename", from_path); !point) return point;
  if (auto renamed = platform::rename_at(from, from_name, to, to_name); !renamed) return renamed;
  power_cut::renamed(from_path, to.path_of(to_name));
  // The new name first, as sync_parents does.
  if (later != nullptr) {
    later->note(to.path(), from_path);
    later->note(from.path(), from_path);
    return {};
  }
  if (auto synced = sync_open(to); !synced) return synced;
  if (from.path() == to.path()) return {};
  return sync_open(from);
}

Result<void> create_folder_at(const platform::OpenFolder& parent, std::string_view name,
                              FolderFlushes* later, const std::string& during) {
  const std::string path = parent.path_of(name);
  if (auto point = fault_point("create folder", path); !point) return point;
  if (auto made = parent.create_folder(name); !made) return made;
  power_cut::made_folder(path);
  // A new folder's name lasts once its parent is flushed; without that a
  // power cut could take the folder, and every file moved into it, away.
  if (later == nullptr) return sync_open(parent);
  later->note(parent.path(), during.empty() ? path : during);
  return {};
}

Result<void> remove_file_at(const platform::OpenFolder& folder, std::string_view name) {
  return removal("delete", folder.path_of(name), [&] { return folder.remove_file(name); });
}

Result<void> remove_game_file_at(const platform::OpenFolder& folder, std::string_view name) {
  auto removed = remove_file_at(folder, name);
  if (removed) return removed;
  auto meta = folder.metadata(name);
  if (!meta || meta->is_link || !meta->read_only) return removed;
  if (auto point = fault_point("clear read-only", folder.path_of(name)); !point) return point;
  if (auto cleared = folder.clear_read_only(name); !cleared) return cleared;
  return remove_file_at(folder, name);
}

Result<void> remove_empty_folder_at(const platform::OpenFolder& folder, std::string_view name) {
  return removal("delete folder", folder.path_of(name), [&] { return folder.remove_folder(name); });
}

Result<void> create_folders(const std::string& root, const std::string& path,
                            FolderFlushes* later, const std::string& during) {
  if (auto point = fault_point("create folder", path); !point) return point;
  const auto relative = platform::relative_path(root, path);
  if (!relative) return std::unexpected(outside(root, path));
  auto created = platform::create_folders_below(root, *relative);
  if (!created) return std::unexpected(created.error());
  for (const std::string& folder : *created) power_cut::made_folder(folder);
  // A new folder's name lasts once its parent is flushed; without that a
  // power cut could take the folder, and every file moved into it, away.
  for (const std::string& folder : *created) {
    std::string parent(platform::parent_path(folder));
    if (later != nullptr) {
      later->note(std::move(parent), during.empty() ? folder : during);
    } else if (auto synced = sync_folder(parent); !synced) {
      return synced;
    }
  }
  return {};
}

Result<void> remove_file(const std::string& path) {
  return removal("delete", path, [&] { return platform::remove_file(path); });
}

Result<void> remove_game_file(const std::string& path) {
  auto removed = remove_file(path);
  if (removed) return removed;
  auto meta = platform::metadata_no_follow(path);
  if (!meta || meta->is_link || !meta->read_only) return removed;
  if (auto cleared = clear_read_only(path); !cleared) return cleared;
  return remove_file(path);
}

Result<void> remove_empty_folder(const std::string& path) {
  return removal("delete folder", path, [&] { return platform::remove_empty_folder(path); });
}

Result<void> clear_read_only(const std::string& path) {
  if (auto point = fault_point("clear read-only", path); !point) return point;
  return platform::clear_read_only(path);
}

Result<void> remove_tree(const std::string& path) {
  auto meta = platform::metadata_no_follow(path);
  if (!meta) return std::unexpected(meta.error());
  if (meta->is_link || meta->kind != platform::EntryKind::Folder) {
    auto removed = remove_file(path);
    // A link to a folder is a folder entry on Windows.
    if (!removed && meta->is_link) return remove_empty_folder(path);
    return removed;
  }
  // Opened without following a link, so that one swapped in after the check fails here.
  auto names = platform::list_folder_below(path, "");
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (auto removed = remove_tree(platform::join_path(path, name)); !removed) return removed;
  }
  return remove_empty_folder(path);
}

Result<void> write_atomic(const std::string& target, const std::string& temp,
                          std::string_view bytes) {
  if (auto point = fault_point("write", target); !point) return point;
  return platform::write_file_atomic(target, temp, bytes);
}

Result<void> write_small(const std::string& path, std::string_view bytes) {
  if (auto point = fault_point("write", path); !point) return point;
  const bool is_new = !platform::metadata_no_follow(path);
  if (auto written = platform::write_small_file(path, bytes); !written) return written;
  if (is_new) power_cut::created_file(path);
  power_cut::wrote_data(path);
  // Flushed before its name, a marker is whole wherever a power cut left its name.
  if (auto point = flush_point("flush", path); !point) return point;
  if (auto flushed = platform::flush_file(path); !flushed) return flushed;
  power_cut::flushed_file(path);
  if (!is_new) return {};
  return sync_folder(std::string(platform::parent_path(path)));
}

}  // namespace corvane::update::file_ops
