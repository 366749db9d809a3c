// Picked paths that only POSIX lets a test make: a FIFO and a loop of links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/isolated_home.h"
#include "support/run_program.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(PickedFolderPosix, FifoAndLinkLoopAreRefusedWithTheirReason) {
  test::IsolatedHome home;
  const fs::path fifo = fs::path(home.home()) / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path loop = fs::path(home.home()) / "loop";
  // The link points at itself, so resolving "loop/Games" fails on the link before "Games" is ever
  // looked up.
  fs::create_directory_symlink(loop, loop);

  const std::pair<fs::path, const char*> cases[] = {
      {fifo, "is not a folder"},
      {loop / "Games", "Too many levels of symbolic links"},
  };
  test::ScopedEnvironment env;
  for (const auto& [picked, reason] : cases) {
    env.set("CORVANE_PICK_FOLDER", picked.string());
    const auto run = test::run_corvane({"call", "choose_library_dir", R"({"title":"t"})"});
    // The key is followed by a bar and the system's reason, so the start and the reason are
    // checked separately.
    EXPECT_TRUE(run.err.starts_with("error.generic|")) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
  }
  // The home is fresh, so an absent settings file shows that neither refused pick was saved.
  EXPECT_FALSE(fs::exists(home.settings_file()));
}

}  // namespace
}  // namespace corvane
