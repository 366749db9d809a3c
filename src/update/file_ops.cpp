#include "update/file_ops.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/path.h"

namespace corvane::update::file_ops {
namespace {

enum class FaultMode { None, Stop, Fail, FailFrom };

struct FaultPlan {
  FaultMode mode = FaultMode::None;
  std::uint64_t at = 0;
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
  if (mode == "fail") return {FaultMode::Fail, at};
  if (mode == "fail-from") return {FaultMode::FailFrom, at};
  return {};
}

struct Faults {
  std::once_flag loaded;
  std::mutex lock;
  FaultPlan plan;
  std::atomic<std::uint64_t> count{0};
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
  });
  std::lock_guard hold(f.lock);
  return f.plan;
}

// Counts the operation; ends the process or answers an injected error when
// the plan says so.
Result<void> fault_point(const char* op, const std::string& path) {
  const FaultPlan plan = current_plan();
  const std::uint64_t number = faults().count.fetch_add(1) + 1;
  const bool hit = plan.mode == FaultMode::FailFrom ? number >= plan.at : number == plan.at;
  if (plan.mode == FaultMode::None || !hit) return {};
  if (plan.mode == FaultMode::Stop) std::_Exit(kStopExitCode);
  platform::OsError error;
  error.op = op;
  error.path = path;
  error.code = 5;  // EIO and ERROR_ACCESS_DENIED alike: nothing callers look at
  error.message = "injected I/O error";
  return std::unexpected(std::move(error));
}

#else

Result<void> fault_point(const char*, const std::string&) {
  return {};
}

#endif

// A rename survives a power cut only once both folders' entries are on the disk.
Result<void> sync_parents(const std::string& from, const std::string& to) {
  const std::string from_parent(platform::parent_path(from));
  const std::string to_parent(platform::parent_path(to));
  if (auto synced = platform::sync_folder(to_parent); !synced) return synced;
  if (from_parent == to_parent) return {};
  return platform::sync_folder(from_parent);
}

}  // namespace

void reload_faults() {
#ifdef CORVANE_DEV
  Faults& f = faults();
  (void)current_plan();  // the first load must not run after this one
  std::lock_guard hold(f.lock);
  f.plan = parse_plan(platform::environment_variable(kFaultVariable));
  f.count.store(0);
#endif
}

std::uint64_t operations_counted() {
#ifdef CORVANE_DEV
  return faults().count.load();
#else
  return 0;
#endif
}

Result<void> move(const std::string& from, const std::string& to) {
  if (auto point = fault_point("rename", from); !point) return point;
  if (auto renamed = platform::rename_path(from, to, platform::Replace::No); !renamed) {
    return renamed;
  }
  return sync_parents(from, to);
}

Result<void> create_folders(const std::string& path) {
  if (auto point = fault_point("create folder", path); !point) return point;
  return platform::create_folders(path);
}

Result<void> remove_file(const std::string& path) {
  if (auto point = fault_point("delete", path); !point) return point;
  return platform::remove_file(path);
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
  if (auto point = fault_point("delete folder", path); !point) return point;
  return platform::remove_empty_folder(path);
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
  auto names = platform::list_folder(path);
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
  return platform::write_small_file(path, bytes);
}

}  // namespace corvane::update::file_ops
