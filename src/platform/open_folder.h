// A folder held open, and the changes made inside it relative to that handle:
// a name is looked up in this very folder, never along a path from the top
// again, so a link put in place of a folder after it was opened is never
// followed, and the folders above are not looked up once per call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"

namespace corvane::platform {

class OpenFolder {
 public:
  // The folder at `path` itself: a link or junction there fails, and so does
  // anything that is not a folder. Links above it are the player's choice of
  // place and are followed.
  static Result<OpenFolder> open(const std::string& path);

  OpenFolder(OpenFolder&&) noexcept;
  OpenFolder& operator=(OpenFolder&&) noexcept;
  ~OpenFolder();

  // The folder `name` directly inside this one, opened as `open` does. A link
  // there fails with `is_link` in the error's words; a missing one with
  // `not_found` set.
  Result<OpenFolder> open_folder(std::string_view name) const;

  // What `name` is, read without following a link.
  Result<Metadata> metadata(std::string_view name) const;

  // The names inside, without "." and "..", in no particular order.
  Result<std::vector<std::string>> names() const;

  // Creates the folder `name`; anything already there fails with
  // `already_exists` set.
  Result<void> create_folder(std::string_view name) const;

  // Removes the file or link `name` itself, never what a link points to.
  Result<void> remove_file(std::string_view name) const;

  // Removes the empty folder `name`; a link there is not removed.
  Result<void> remove_folder(std::string_view name) const;

  // Clears the read-only attribute of `name` (on POSIX: gives the owner
  // write permission), never through a link.
  Result<void> clear_read_only(std::string_view name) const;

  // Makes the names in this folder durable. Where a rename or a new folder
  // already waits for the disk (Windows) there is nothing left to do.
  Result<void> sync() const;

  // The path it was opened by, with the names below it: for messages.
  const std::string& path() const { return path_; }
  std::string path_of(std::string_view name) const;

  struct Handle;
  friend Result<void> rename_at(const OpenFolder& from, std::string_view from_name,
                                const OpenFolder& to, std::string_view to_name);

 private:
  OpenFolder(std::unique_ptr<Handle> handle, std::string path);
  std::unique_ptr<Handle> handle_;
  std::string path_;
};

// Moves `from_name` in `from` to `to_name` in `to`, on one volume, never
// replacing: when `to_name` is taken (even by another process at the same
// moment) it fails with `already_exists` set and nothing changes. A link at
// `from_name` is moved itself.
Result<void> rename_at(const OpenFolder& from, std::string_view from_name, const OpenFolder& to,
                       std::string_view to_name);

}  // namespace corvane::platform
