// What a power cut would take back from the folder transactions: a new name
// (a folder, a file, the two ends of a rename) is on the disk for good only
// once the folder holding it has been flushed, and a file's data once the file
// has. Development builds keep this record while a "cut" fault plan is set, so
// that the crash tests can throw away what was not yet durable at a stop
// point, as a file system with weak ordering may, before recovery runs.
// Deletions are taken as durable at once: what a lost deletion brings back is
// outside this record.
#pragma once

#include <string>

namespace corvane::update::power_cut {

// Starts an empty record (true) or stops keeping one (false).
void keep(bool on);

void made_folder(const std::string& path);
void created_file(const std::string& path);
void wrote_data(const std::string& path);
void renamed(const std::string& from, const std::string& to);

void flushed_folder(const std::string& folder);
void flushed_file(const std::string& path);

// Undoes, newest first, every recorded change that is not yet durable: a
// folder made goes with everything since put in it, a file made goes, a
// file's unflushed data is cut off and a rename is turned back.
void lose_unflushed();

}  // namespace corvane::update::power_cut
