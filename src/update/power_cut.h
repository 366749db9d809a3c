// What a power cut would take back from the folder transactions: a name
// (a folder, a file, either end of a rename, a deletion) is on the disk for
// good only once the folder holding it has been flushed, and a file's data
// once the file has. Development builds keep this record while a "cut" fault
// plan is set, so that the crash tests can throw away what was not yet
// durable at a stop point, as a file system with weak ordering may, before
// recovery runs.
#pragma once

#include <string>

namespace corvane::update::power_cut {

// Besides what was flushed, what the file system had written on its own
// when the power went. In every case a file's data written since its last
// flush is lost (as delayed allocation empties such a file).
enum class Written {
  // Nothing: each folder's names are as at its last flush. A rename flushed
  // at one end alone leaves the file under both names (its new end) or
  // under none (its old end).
  Nothing,
  // Every new name (a folder made, a file created, a rename's new end), but
  // no removal of one: a rename not flushed at its old end leaves the file
  // under both names, and a deletion not flushed comes back.
  NewNames,
  // Every change of a name: only unflushed data is lost.
  AllNames,
};

// Starts an empty record (true) or stops keeping one (false).
void keep(bool on);

void made_folder(const std::string& path);
void created_file(const std::string& path);
void wrote_data(const std::string& path);
void renamed(const std::string& from, const std::string& to);

// What a deletion would bring back: taken just before the entry goes, kept
// once it has gone.
struct Removal {
  std::string path;
  enum class Kind { None, File, Folder, Link } kind = Kind::None;
  std::string bytes;  // a file's data or a link's target
};
Removal removing(const std::string& path);
void removed(Removal removal);

void flushed_folder(const std::string& folder);
void flushed_file(const std::string& path);

// Undoes, newest first, every recorded change that is not yet durable and
// that the file system did not write on its own: a folder made goes with
// everything since put in it, a file made goes, a file's unflushed data is
// cut off, a deleted entry comes back and each end of a rename lands as its
// folder says.
void lose_unflushed(Written written);

}  // namespace corvane::update::power_cut
