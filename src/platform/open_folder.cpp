// The path walks of files.h, one level at a time through open folders: the
// same on every system, since each level is opened through the one above.
#include "platform/open_folder.h"

#include <optional>

#include "platform/files.h"
#include "platform/path.h"

namespace corvane::platform {
namespace {

bool is_separator(char c) {
  return c == '/' || c == kPathSeparator;
}

OsError leaves(const std::string& root, std::string_view relative) {
  OsError error;
  error.op = "open";
  error.path = join_path(root, relative);
  error.code = 22;  // EINVAL and ERROR_INVALID_NAME alike: nothing callers look at
  error.message = "leaves its folder";
  return error;
}

// The names of a relative path; "." and ".." would step out of the walk.
Result<std::vector<std::string>> levels_of(const std::string& root, std::string_view relative) {
  std::vector<std::string> levels;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    const std::string_view name = relative.substr(start, end - start);
    if (name == "." || name == "..") return std::unexpected(leaves(root, relative));
    if (!name.empty()) levels.emplace_back(name);
    start = end + 1;
  }
  return levels;
}

// Makes `path` and its missing parents, noting each folder made, outermost first.
void make_missing(const std::string& path, std::vector<std::string>& created) {
  if (path.empty()) return;
  auto made = create_folder(path);
  if (made) {
    created.push_back(path);
    return;
  }
  if (!made.error().not_found) return;
  const std::string parent(parent_path(path));
  if (parent.empty() || parent == path) return;
  make_missing(parent, created);
  if (create_folder(path)) created.push_back(path);
}

enum class Make { No, Yes };

// `root` and then each level below it, every one opened through the one before.
Result<OpenFolder> walk_below(const std::string& root, std::string_view relative, Make make,
                              std::vector<std::string>& created) {
  auto levels = levels_of(root, relative);
  if (!levels) return std::unexpected(levels.error());
  if (make == Make::Yes) make_missing(root, created);
  auto folder = OpenFolder::open(root);
  if (!folder) return folder;
  for (const std::string& name : *levels) {
    if (make == Make::Yes) {
      if (auto made = folder->create_folder(name); made) {
        created.push_back(folder->path_of(name));
      } else if (!made.error().already_exists) {
        return std::unexpected(made.error());
      }
    }
    auto next = folder->open_folder(name);
    if (!next) return next;
    folder.emplace(std::move(*next));
  }
  return folder;
}

}  // namespace

Result<std::vector<std::string>> create_folders_below(const std::string& root,
                                                      std::string_view relative) {
  std::vector<std::string> created;
  auto folder = walk_below(root, relative, Make::Yes, created);
  if (!folder) return std::unexpected(folder.error());
  return created;
}

Result<std::vector<std::string>> list_folder_below(const std::string& root,
                                                   std::string_view relative) {
  std::vector<std::string> unused;
  auto folder = walk_below(root, relative, Make::No, unused);
  if (!folder) return std::unexpected(folder.error());
  return folder->names();
}

}  // namespace corvane::platform
