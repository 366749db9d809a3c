/*
 * Walks relative paths below a root folder one opened level at a time, so that a link met on the
 * way is refused rather than followed. FolderTree keeps the chain of folders it last opened:
 * open_[0] is the root and open_[i + 1] is the folder named held_[i]. look() and folder() keep the
 * part of that chain the new path shares and open the rest through the last folder held; look()
 * reports what is there, while folder() can also create what is missing. A folder about to be
 * deleted must first leave the chain through let_go().
 */
#include "update/folder_tree.h"

#include "common/case_mapping.h"
#include "platform/path.h"

namespace corvane::update {

std::string link_refused(std::string_view path) {
  // refuses_link() recognises this refusal by its ending, so the path has to stay in front and the
  // fixed words behind it.
  return std::string(path) + " is a link or junction; the update never follows one";
}

namespace {

bool is_separator(char c) {
  return c == '/' || c == platform::kPathSeparator;
}

// A folder level opened without following a link: a plain folder.
platform::Metadata folder_level() {
  // Only the kind is filled in; the other fields keep their defaults and tell nothing about the
  // folder on the disk.
  platform::Metadata meta;
  meta.kind = platform::EntryKind::Folder;
  return meta;
}

platform::OsError refusal(const std::string& path, std::string why) {
  platform::OsError error;
  error.op = "open";
  error.path = path;
  error.code = 22;  // EINVAL and ERROR_INVALID_NAME alike: nothing callers look at
  error.message = std::move(why);
  return error;
}

// An open of a folder level failed: a link there is named as one.
platform::OsError why_not(const platform::OpenFolder& parent, const std::string& name,
                          platform::OsError error) {
  // A missing level needs no second query, and callers that create folders test this flag.
  if (error.not_found) return error;
  auto meta = parent.metadata(name);
  if (meta && meta->is_link) error.message = link_refused(parent.path_of(name));
  return error;
}

// Whether a failure is the refusal of a link on the way.
bool refuses_link(const platform::OsError& error) {
  // With an empty path the text is just the fixed ending, which matches a refusal for whatever
  // path. look() relies on this to tell a linked root from an absent one.
  return error.message.ends_with(link_refused(""));
}

// The first `count` names as one relative path: {"a", "b", "c"} with 2 gives "a/b". `count` must
// not exceed the number of names.
std::string joined(const std::vector<std::string>& names, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += names[i];
  }
  return path;
}

}  // namespace

// For "a/b/c" the depth is 3, so two levels must be present and both be folders. A missing "b"
// leaves one level, and a file at "b" is caught by its kind; "c" itself does not matter.
bool PathLook::parents_are_folders() const {
  if (!root_is_folder) return false;
  if (depth == 0) return true;
  if (levels.size() < depth - 1) return false;
  for (std::size_t i = 0; i + 1 < depth; ++i) {
    if (levels[i].kind != platform::EntryKind::Folder) return false;
  }
  return true;
}

// Only a look that reached the last name has as many levels as the path has names; one that
// stopped earlier answers null.
const platform::Metadata* PathLook::itself() const {
  return depth > 0 && levels.size() == depth ? &levels.back() : nullptr;
}

// root_ copies base_ because the parameter has been moved from by then; members initialise in
// declaration order, so base_ must be declared before root_.
FolderTree::FolderTree(std::string base, std::string_view below)
    : base_(std::move(base)), root_(base_) {
  auto names = names_of(below);
  if (names) below_ = std::move(*names);
  for (const std::string& name : below_) root_ = platform::join_path(root_, name);
}

// Splits the path itself rather than through names_of(), which calls this for its refusal message.
// Nothing is refused here: ".." stays in the result.
std::string FolderTree::path_of(std::string_view relative) const {
  std::string path = root_;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    if (end > start) path = platform::join_path(path, relative.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

std::expected<std::vector<std::string>, std::string> FolderTree::names_of(
    std::string_view relative) const {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    const std::string_view name = relative.substr(start, end - start);
    // A two-character name ending in a colon, such as "C:", is taken for a drive and refused like
    // "..".
    const bool drive = name.size() == 2 && name[1] == ':';
    if (name == "." || name == ".." || drive) {
      return std::unexpected(path_of(relative) + " leaves its folder");
    }
    // Empty names are dropped, so "a//b/" gives "a" and "b", and an empty path gives no names: the
    // root itself.
    if (!name.empty()) names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

// With "a", "b", "c" held and "a", "b", "d" asked for, two names match: "c" is dropped, and the
// root, "a" and "b" stay open. `levels` must not exceed the number of names, and open_ must
// already hold the root.
std::size_t FolderTree::keep_common(const std::vector<std::string>& names, std::size_t levels) {
  std::size_t common = 0;
  while (common < levels && common < held_.size() && held_[common] == names[common]) ++common;
  truncate(common);
  return common;
}

platform::Result<platform::OpenFolder> FolderTree::open_base(Make make,
                                                            file_ops::FolderFlushes* later,
                                                            const std::string& during) {
  auto opened = platform::OpenFolder::open(base_);
  if (!opened && opened.error().not_found && make == Make::Yes) {
    const std::string parent(platform::parent_path(base_));
    if (auto made = file_ops::create_folders(parent, base_, later, during); !made) {
      return std::unexpected(made.error());
    }
    // Opened afresh after the creation, so what stands at the path now is checked like a folder
    // that was there before.
    opened = platform::OpenFolder::open(base_);
  }
  if (!opened) {
    platform::OsError error = opened.error();
    auto meta = platform::metadata_no_follow(base_);
    if (meta && meta->is_link) error.message = link_refused(base_);
    return std::unexpected(std::move(error));
  }
  return opened;
}

// Descends from the base through below_, each level opened from the one above, and keeps just the
// last as open_[0]. On failure open_ stays empty, so the next call starts over.
platform::Result<void> FolderTree::open_root(Make make, file_ops::FolderFlushes* later,
                                             const std::string& during) {
  auto opened = open_base(make, later, during);
  if (!opened) return std::unexpected(opened.error());
  for (const std::string& name : below_) {
    auto next = opened->open_folder(name);
    if (!next && next.error().not_found && make == Make::Yes) {
      const std::string made = opened->path_of(name);
      auto created =
          file_ops::create_folder_at(*opened, name, later, during.empty() ? made : during);
      // Someone else may have created the folder since the failed open; the open that follows
      // decides whether it can be used.
      if (!created && !created.error().already_exists) return std::unexpected(created.error());
      next = opened->open_folder(name);
    }
    if (!next) return std::unexpected(why_not(*opened, name, next.error()));
    opened.emplace(std::move(*next));
  }
  open_.push_back(std::move(*opened));
  return {};
}

std::expected<PathLook, std::string> FolderTree::look(std::string_view relative) {
  auto names = names_of(relative);
  if (!names) return std::unexpected(names.error());
  PathLook look;
  look.depth = names->size();
  if (open_.empty()) {
    // A root that cannot be opened as a folder holds nothing; a link on the
    // way to it is refused.
    if (auto opened = open_root(Make::No, nullptr, {}); !opened) {
      if (refuses_link(opened.error())) {
        return std::unexpected(opened.error().message);
      }
      return look;
    }
  }
  look.root_is_folder = true;
  if (names->empty()) return look;
  const std::size_t folders = names->size() - 1;
  // The last name is left out: it may be a file, and is asked for through its parent instead of
  // being opened.
  const std::size_t common = keep_common(*names, folders);
  // Levels still held count as folders without asking the disk again.
  look.levels.assign(common, folder_level());
  for (std::size_t i = common; i < folders; ++i) {
    const std::string& name = (*names)[i];
    auto next = open_.back().open_folder(name);
    if (!next) {
      if (next.error().not_found) return look;  // nothing deeper can be a link
      // Why the level is no folder tells how the look ends.
      auto meta = open_.back().metadata(name);
      if (!meta) return look;
      if (meta->is_link) return std::unexpected(link_refused(path_of(joined(*names, i + 1))));
      look.levels.push_back(*meta);
      return look;  // below a file nothing exists
    }
    open_.push_back(std::move(*next));
    held_.push_back(name);
    look.levels.push_back(folder_level());
  }
  // Points into open_, so a later call on this tree that adds or drops levels can leave it
  // dangling.
  look.parent = &open_.back();
  auto meta = open_.back().metadata(names->back());
  // levels then stays one short of depth, and itself() answers null.
  if (!meta) return look;
  if (meta->is_link) return std::unexpected(link_refused(path_of(relative)));
  look.levels.push_back(*meta);
  return look;
}

// Unlike look(), this opens the last name too, so a file there is a failure. Levels opened before
// a failure stay held for the next call.
platform::Result<const platform::OpenFolder*> FolderTree::folder(std::string_view relative,
                                                                 Make make,
                                                                 file_ops::FolderFlushes* later,
                                                                 const std::string& during) {
  auto names = names_of(relative);
  if (!names) return std::unexpected(refusal(path_of(relative), names.error()));
  if (open_.empty()) {
    if (auto opened = open_root(make, later, during); !opened) {
      return std::unexpected(opened.error());
    }
  }
  const std::size_t common = keep_common(*names, names->size());
  for (std::size_t i = common; i < names->size(); ++i) {
    const std::string& name = (*names)[i];
    auto next = open_.back().open_folder(name);
    if (!next && next.error().not_found && make == Make::Yes) {
      const std::string made = path_of(joined(*names, i + 1));
      auto created =
          file_ops::create_folder_at(open_.back(), name, later, during.empty() ? made : during);
      if (!created && !created.error().already_exists) return std::unexpected(created.error());
      next = open_.back().open_folder(name);
    }
    if (!next) return std::unexpected(why_not(open_.back(), name, next.error()));
    // The folder and its name are added together, keeping open_ one longer than held_.
    open_.push_back(std::move(*next));
    held_.push_back(name);
  }
  return &open_.back();
}

// The whole tree is checked before anything is deleted, so a file found deep inside leaves every
// folder in place.
bool FolderTree::remove_if_only_folders(std::string_view relative) {
  const std::string path(relative);
  return !path.empty() && holds_only_folders(path) && remove_folders(path);
}

bool FolderTree::holds_only_folders(const std::string& relative) {
  auto opened = folder(relative);
  // A file or a link cannot be opened as a folder, which is how either one ends the check with
  // false.
  if (!opened) return false;
  auto names = (*opened)->names();
  if (!names) return false;
  for (const std::string& name : *names) {
    if (!holds_only_folders(relative + "/" + name)) return false;
  }
  return true;
}

// Deletes from the bottom up, since a folder must be empty to go. If a file has appeared since the
// check, opening it fails and the removal stops, with folders already deleted staying deleted.
bool FolderTree::remove_folders(const std::string& relative) {
  auto opened = folder(relative);
  if (!opened) return false;
  auto names = (*opened)->names();
  if (!names) return false;
  for (const std::string& name : *names) {
    if (!remove_folders(relative + "/" + name)) return false;
  }
  // Otherwise the chain would still hold the deleted folder, and a later look() would report it as
  // present. The parent is fetched again afterwards because the recursion may have moved the
  // chain.
  let_go(relative);
  const std::size_t slash = relative.rfind('/');
  auto parent = folder(slash == std::string::npos ? "" : relative.substr(0, slash));
  return parent &&
         file_ops::remove_empty_folder_at(**parent, slash == std::string::npos
                                                        ? relative
                                                        : relative.substr(slash + 1));
}

// Drops the named folder and all held below it: with "a/b/c" held, letting go of "a/b" leaves the
// root and "a". A path that is not held changes nothing.
void FolderTree::let_go(std::string_view relative) {
  auto names = names_of(relative);
  if (!names) return;
  if (names->empty()) {
    // An empty path gives up the root as well; the next look() or folder() opens it again.
    open_.clear();
    held_.clear();
    return;
  }
  // Compared as the file system may: where letter case does not tell names
  // apart, a folder held as "Data" is the one "data" names.
  for (std::size_t i = 0; i < names->size(); ++i) {
    if (i >= held_.size()) return;
    // Dropping a folder that only differs in case costs no more than opening it again.
    if (held_[i] != (*names)[i] && fold_key(held_[i]) != fold_key((*names)[i])) return;
  }
  truncate(names->size() - 1);
}

// Keeps the first `held` names and one folder more, the root; truncate(0) leaves the root alone.
// open_ must not be empty, or the erase would start past its end.
void FolderTree::truncate(std::size_t held) {
  held_.resize(held);
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(held + 1), open_.end());
}

}  // namespace corvane::update
