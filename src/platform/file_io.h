// Reading a file piece by piece and writing a small file whole, neither of
// them through a link in the last component: the update engine hashes and
// builds files inside game folders, where a planted link must never send it
// elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

class InputFile {
 public:
  // Only a regular file opens: a link, folder, FIFO or device is refused
  // without blocking on it.
  static Result<InputFile> open(const std::string& path);

  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;
  ~InputFile();

  // Up to `size` bytes at the current position; 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // Fills the whole buffer unless the file ends first; answers the bytes read.
  Result<std::size_t> read_full(char* buffer, std::size_t size);
  // The size when the file was opened.
  std::uint64_t size() const;
  // Moves the position to `offset` bytes from the start.
  Result<void> seek(std::uint64_t offset);

  struct Handle;

 private:
  explicit InputFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// A file the engine builds: opened for reading and writing, created when
// missing, never through a link in the last component, and only when what
// is there is a regular file. Others may read it while it is open.
class OutputFile {
 public:
  static Result<OutputFile> open(const std::string& path);

  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  ~OutputFile();

  // Cuts or extends the file to `size` bytes; the position is left alone.
  Result<void> resize(std::uint64_t size);
  Result<void> seek(std::uint64_t offset);
  // Fills the whole buffer unless the file ends first; answers the bytes read.
  Result<std::size_t> read_full(char* buffer, std::size_t size);
  // Writes all of `bytes` at the current position.
  Result<void> write(std::string_view bytes);
  // Makes the data written so far durable.
  Result<void> sync();
  // The current length of the file.
  Result<std::uint64_t> length();
  // Lets the file be run as a program where the system keeps that in the file
  // itself (the execute permissions on POSIX); nothing to do on Windows.
  Result<void> make_executable();
  // Closes now, reporting what a late write-back failure may say.
  Result<void> close();

  struct Handle;
  friend Result<void> sync_all(std::span<OutputFile> files);

 private:
  explicit OutputFile(std::unique_ptr<Handle> handle);
  Result<std::size_t> read_some(char* buffer, std::size_t size);
  std::unique_ptr<Handle> handle_;
};

// Makes the data of all the files, which lie on one volume, durable: where
// the system can flush a whole volume at once (POSIX syncfs) that is one
// call instead of one per file, which is what keeps many small files fast.
Result<void> sync_all(std::span<OutputFile> files);

// Creates or empties the file and writes `bytes`, refusing a link in its
// place. Not atomic: for small records whose loss a reader tolerates.
Result<void> write_small_file(const std::string& path, std::string_view bytes);

}  // namespace corvane::platform
