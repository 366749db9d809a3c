/*
 * Packs a sequence of streams into files named by their hash. append() opens a pack when none is
 * open and closes a full one, and finish() must follow the last append() to name the final pack.
 * The size of names_ is the open pack's number, used both for its temporary name and for the
 * places handed out.
 */
#include "publish/pack_writer.h"

#include "platform/files.h"
#include "platform/path.h"

namespace corvane::publish {

std::string PackWriter::temporary() const {
  return platform::join_path(folder_, "pack-" + std::to_string(names_.size()) + ".tmp");
}

std::expected<void, std::string> PackWriter::open() {
  if (auto made = platform::create_folders(folder_); !made)
    return std::unexpected(made.error().text());
  auto file = platform::OutputFile::open(temporary());
  if (!file) return std::unexpected(file.error().text());
  // A temporary left by an interrupted run starts over.
  if (auto emptied = file->resize(0); !emptied) return std::unexpected(emptied.error().text());
  file_ = std::move(*file);
  length_ = 0;
  return {};
}

std::expected<void, std::string> PackWriter::close() {
  // Taken before names_ grows, because temporary() depends on its size: afterwards it would give
  // pack-1.tmp for pack-0.tmp.
  const std::string from = temporary();
  auto synced = file_->sync();
  auto closed = file_->close();
  file_.reset();
  if (!synced) return std::unexpected(synced.error().text());
  if (!closed) return std::unexpected(closed.error().text());
  const std::string name = hash_.finish_hex();
  const std::string to = platform::join_path(folder_, name);
  // Recorded even when the pack already exists, so the numbers given out by append() keep
  // matching. Only a renamed pack enters added_.
  names_.push_back(name);
  if (platform::metadata_no_follow(to)) {
    if (auto removed = platform::remove_file(from); !removed) {
      return std::unexpected(removed.error().text());
    }
    return {};
  }
  if (auto moved = platform::rename_path(from, to, platform::Replace::No); !moved) {
    return std::unexpected(moved.error().text());
  }
  added_.push_back(to);
  return {};
}

std::expected<PackPlace, std::string> PackWriter::append(std::string_view stream) {
  // With a target of 64 MiB, a 60 MiB pack is closed before a 5 MiB stream but still takes one of
  // 4 MiB. A stream larger than the target gets a pack to itself.
  if (file_ && length_ > 0 && length_ + stream.size() > target_) {
    if (auto closed = close(); !closed) return std::unexpected(closed.error());
  }
  if (!file_) {
    if (auto opened = open(); !opened) return std::unexpected(opened.error());
  }
  if (auto written = file_->write(stream); !written) return std::unexpected(written.error().text());
  hash_.update(stream);
  const PackPlace place{static_cast<std::uint32_t>(names_.size()), length_};
  length_ += stream.size();
  return place;
}

std::expected<void, std::string> PackWriter::finish() {
  if (!file_) return {};
  return close();
}

void PackWriter::remove_added() {
  if (file_) {
    (void)file_->close();
    file_.reset();
    (void)platform::remove_file(temporary());
  }
  // Packs that were there before are not in added_, so those an earlier release needs stay.
  for (const std::string& path : added_) (void)platform::remove_file(path);
  added_.clear();
}

}  // namespace corvane::publish
