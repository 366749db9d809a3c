// The folders below one root (a game folder, or the "files" folder of its
// staging or backup folder), opened level by level, each through the one
// above and never through a link or junction. A path is looked at through
// them and then moved, made or removed relative to the folder that was
// looked at, so a link put in place of a folder in between is never
// followed. The folders of the last path stay open: the next path in the
// same folder costs no lookup of the folders above it.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/open_folder.h"
#include "update/file_ops.h"

namespace corvane::update {

// What a look down a path saw: the metadata of each level below the root
// that exists, from the top, up to the first that does not (nothing deeper
// exists then) or that is not a folder. So whoever checks a path learns from
// the same look whether its folders are there and what lies at the path.
struct PathLook {
  bool root_is_folder = false;
  std::vector<platform::Metadata> levels;
  std::size_t depth = 0;  // the levels below the root the path names
  // The folder that holds the path, open, when every level above the path is
  // a folder; valid until the tree it came from is used again.
  const platform::OpenFolder* parent = nullptr;

  // Every folder above the path, the root included, exists as a plain folder.
  bool parents_are_folders() const;
  // The path's own metadata, when it exists.
  const platform::Metadata* itself() const;
};

// "{path} is a link or junction; the update never follows one".
std::string link_refused(std::string_view path);

class FolderTree {
 public:
  // The root is `base` with the names of `below` ("/" between them) under
  // it. Links above `base` are the player's choice of place and followed;
  // `base` itself and every level of `below` are opened without following
  // one, so a sibling folder is refused as a link as surely as its contents.
  explicit FolderTree(std::string base, std::string_view below = {});
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  const std::string& root() const { return root_; }
  // The root joined with a "/" path below it.
  std::string path_of(std::string_view relative) const;

  // Looks down the "/" path `relative` without following a link: a link or
  // junction at any level, the root included, is the error (its text names
  // it); "." and ".." are refused as leaving the folder.
  std::expected<PathLook, std::string> look(std::string_view relative);

  // The open folder `relative` ("" for the root); with `make`, missing levels
  // (the root included) are created through file_ops, their parents' flushes
  // left to `later` and noted for `during` (by default the new folder).
  enum class Make { No, Yes };
  platform::Result<const platform::OpenFolder*> folder(std::string_view relative,
                                                       Make make = Make::No,
                                                       file_ops::FolderFlushes* later = nullptr,
                                                       const std::string& during = {});

  // Removes the folder `relative` when below it, at any depth, there are only
  // folders: looked at whole first, then taken down deepest first by folder
  // removals alone, so that a file or link that appears meanwhile makes a
  // step fail and stays. False when anything else is there or a step fails.
  bool remove_if_only_folders(std::string_view relative);

  // Closes the folder `relative` and every one below it held open: before it
  // is removed or moved away (Windows keeps the name of a removed folder
  // until its last handle closes).
  void let_go(std::string_view relative);

 private:
  std::expected<std::vector<std::string>, std::string> names_of(std::string_view relative) const;
  bool holds_only_folders(const std::string& relative);
  bool remove_folders(const std::string& relative);
  platform::Result<void> open_root(Make make, file_ops::FolderFlushes* later,
                                   const std::string& during);
  platform::Result<platform::OpenFolder> open_base(Make make, file_ops::FolderFlushes* later,
                                                   const std::string& during);
  // Keeps the held levels that `names` starts with, closing the rest.
  std::size_t keep_common(const std::vector<std::string>& names, std::size_t levels);
  // Keeps the root and the first `held` levels below it open.
  void truncate(std::size_t held);

  std::string base_;
  std::vector<std::string> below_;
  std::string root_;
  // open_[0] is the root, open_[i] the folder held_[0] / ... / held_[i - 1].
  std::vector<platform::OpenFolder> open_;
  std::vector<std::string> held_;
};

}  // namespace corvane::update
