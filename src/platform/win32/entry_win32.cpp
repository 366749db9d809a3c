/*
 * Builds an entry's metadata from an open handle, so the facts belong to the entry that was opened
 * even if its name changes meanwhile; the path only goes into errors.
 */
#include "platform/win32/entry_win32.h"

#include "platform/win32/os_error_win32.h"

namespace corvane::platform::win32 {
namespace {

std::int64_t unix_seconds(FILETIME time) {
  const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  // FILETIME counts 100-nanosecond ticks from 1601: 116444736000000000 ticks are 11644473600
  // seconds, which gives 0, the start of 1970. Earlier times come out negative, and fractions of a
  // second are dropped.
  return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

}  // namespace

Result<Metadata> metadata_of(HANDLE entry, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry, &info)) return std::unexpected(last_error("stat", path));
  Metadata meta;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
      return std::unexpected(last_error("stat", path));
    }
    meta.reparse_tag = tag.ReparseTag;
    meta.is_link = (tag.ReparseTag & kNameSurrogate) != 0;
  }
  const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The link test comes first because a junction also carries the directory attribute and would
  // otherwise pass for a folder.
  meta.kind = meta.is_link ? EntryKind::Other : folder ? EntryKind::Folder : EntryKind::File;
  meta.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  meta.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  meta.modified = unix_seconds(info.ftLastWriteTime);
  return meta;
}

}  // namespace corvane::platform::win32
