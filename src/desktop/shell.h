// What the core asks of the desktop shell. The window shell implements it; the
// headless shell of `corvane call` stands in where there is no window.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace corvane {

class Shell {
 public:
  virtual ~Shell() = default;

  // The folder the player picked, none when the picker was closed, or the
  // picker's own failure text.
  virtual std::expected<std::optional<std::string>, std::string> pick_folder(
      const std::string& title) = 0;

  // Un-minimizes, shows and focuses the main window; nothing when there is none.
  virtual void focus_main_window() = 0;

  // Ends the process with exit code 0 half a second from now, so that the
  // answer reaches the page first.
  virtual void exit_soon() = 0;
};

// What every shell does for `exit_soon`: a thread that waits half a second
// and ends the process. Nothing is left to wind down that the next start
// would not find.
void exit_in_half_a_second();

// Development builds: the folder CORVANE_PICK_FOLDER names stands in for the
// player's pick, for runs that cannot click through a dialog.
std::optional<std::string> folder_given_for_picker();

// No window: in development builds the picker answers CORVANE_PICK_FOLDER
// (unset or empty: the player cancelled); release builds always cancel.
class HeadlessShell : public Shell {
 public:
  std::expected<std::optional<std::string>, std::string> pick_folder(
      const std::string& title) override;
  void focus_main_window() override {}
  void exit_soon() override;
};

}  // namespace corvane
