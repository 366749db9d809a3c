// Shortcut files: shell links (.lnk) on Windows, .desktop entries on Linux.
#pragma once

#include <string>

#include "platform/error.h"

namespace corvane::platform {

struct Shortcut {
  std::string path;         // the shortcut file to write
  std::string target;       // the program it starts
  std::string working_dir;  // the folder it starts in
  std::string description;
  std::string icon;  // empty: the target's own icon
};

// On Windows a failed COM step answers an error whose `message` is
// "{step} failed (0x8007xxxx)", or "COM is unavailable (0x...)" when COM
// cannot be initialised for the calling thread.
Result<void> write_shortcut(const Shortcut& shortcut);

// The program a shortcut file starts.
Result<std::string> shortcut_target(const std::string& path);

}  // namespace corvane::platform
