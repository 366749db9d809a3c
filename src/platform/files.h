// File operations the core needs. None of them follows a symbolic link in the
// last component unless its name says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

enum class Replace { No, Yes };

// Renames within one volume. With Replace::No it fails (and changes nothing)
// when `to` exists, even if another process creates it at the same moment.
Result<void> rename_path(const std::string& from, const std::string& to, Replace replace);

// Creates the folder and any missing parents; an existing folder is fine.
Result<void> create_folders(const std::string& path);

// Below `root`, one level at a time and without following a link at any
// level, `root` itself included: a link put in place of a folder after a
// caller's check fails the call instead of leading out of `root`. `relative`
// holds names separated by "/" (or the platform's separator); "." and ".."
// are refused.

// Creates `root` and its missing parents as create_folders does (links above
// `root` are the player's choice of place and followed), then every missing
// level of `relative` below it. Answers the folders it made, outermost first.
Result<std::vector<std::string>> create_folders_below(const std::string& root,
                                                      std::string_view relative);

// The names in the folder `relative` below `root` (empty: `root` itself), as
// list_folder answers them.
Result<std::vector<std::string>> list_folder_below(const std::string& root,
                                                   std::string_view relative);

// Files the launcher reads whole (settings, build metadata, registries,
// Steam's lists, caches) are far below this; only a device, a runaway file or
// a planted one reaches it.
inline constexpr std::uint64_t kSmallFileLimit = 16 * 1024 * 1024;

// The whole content of a regular file of at most `limit` bytes. The file is
// opened so that a FIFO or a device cannot block the call, and what it is is
// checked on the opened handle: a link in the last component, anything but a
// regular file and a file longer than `limit` all fail. A missing file fails
// with `not_found` set.
Result<std::string> read_file(const std::string& path, std::uint64_t limit = kSmallFileLimit);

// As read_file, but a link in the last component is followed: for files whose
// owner may well put a link there (Steam's lists, system and desktop files).
Result<std::string> read_file_following_links(const std::string& path,
                                              std::uint64_t limit = kSmallFileLimit);

struct FileTail {
  std::string bytes;
  std::uint64_t offset = 0;  // where `bytes` start in the file; 0 when they are all of it
};

// The last `size` bytes (or fewer) of a regular file, read as read_file reads.
Result<FileTail> read_file_tail(const std::string& path, std::uint64_t size);

enum class Access { Default, OwnerOnly };

// Writes `bytes` to `temp`, flushes them to the disk, renames `temp` over
// `target` and makes the rename itself durable. A failure at any step leaves
// `target` as it was. With Access::OwnerOnly the temporary file is made anew
// readable by its owner alone before a byte is written, or the call fails.
Result<void> write_file_atomic(const std::string& target, const std::string& temp,
                               std::string_view bytes, Access access = Access::Default);

// Appends to the file (created when missing) and answers its size afterwards.
// When the file would grow past `limit`, it is emptied first. Only a regular
// file is written: a link, FIFO or device at `path` fails.
Result<std::uint64_t> append_capped(const std::string& path, std::string_view bytes,
                                    std::uint64_t limit);

enum class EntryKind { File, Folder, Other };

// What an entry is, read without following a link in its last component.
struct Metadata {
  EntryKind kind = EntryKind::Other;  // of the entry itself: a link to a folder is not a Folder
  // A symbolic link, junction or any other name-surrogate reparse point; on
  // Windows its `reparse_tag` is set too (0 everywhere else).
  bool is_link = false;
  std::uint32_t reparse_tag = 0;
  bool read_only = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

Result<Metadata> metadata_no_follow(const std::string& path);

// True when both paths name one and the same entry (links not followed):
// on a file system that ignores letter case, "Data/Level1.bin" and
// "data/level1.bin" do; elsewhere they are two files. False when either is
// missing or cannot be read.
bool same_entry(const std::string& a, const std::string& b);

// The names in a folder, without "." and "..", in no particular order.
Result<std::vector<std::string>> list_folder(const std::string& path);

// Removes a file or a link itself, never what a link points to.
Result<void> remove_file(const std::string& path);
Result<void> remove_empty_folder(const std::string& path);

// Creates one folder whose parent exists; an existing entry of any kind fails.
Result<void> create_folder(const std::string& path);

// Clears the read-only attribute (on POSIX: adds the owner's write permission).
Result<void> clear_read_only(const std::string& path);

// Flushes the file's data to the disk.
Result<void> flush_file(const std::string& path);

// Makes the names in the folder durable, so that a rename into or out of it
// survives a power cut. Where the rename itself already waits for the disk
// (Windows, MOVEFILE_WRITE_THROUGH) there is nothing left to do.
Result<void> sync_folder(const std::string& folder);

// Bytes free for the user on the volume that holds `path`.
Result<std::uint64_t> free_space(const std::string& path);

// True when `path` is an absolute path on a local volume: on Windows a drive
// letter path whose drive is not a network drive; on POSIX an absolute path
// whose file system is not a network one. Fails when that cannot be told (a
// path too long, a loop of links), so that the answer never hides the reason.
Result<bool> is_on_local_drive(const std::string& path);

// The absolute path with every link resolved; the path must exist.
Result<std::string> canonical_path(const std::string& path);

}  // namespace corvane::platform
