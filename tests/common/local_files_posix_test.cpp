// Every reader of a local file, handed a FIFO (which would hold a plain open
// or read forever) or a link to /dev/zero (which a plain read whole would
// follow until the memory runs out): each answers at once, as for a file it
// cannot read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>

#include "app/setup.h"
#include "diagnostics/report.h"
#include "guard/guard.h"
#include "library/found_games.h"
#include "library/game_folder.h"
#include "log/log.h"
#include "news/news.h"
#include "settings/settings.h"
#include "steam/steam.h"
#include "support/isolated_home.h"
#include "support/test_games.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Plant { Fifo, LinkToZero };

void plant(Plant what, const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::remove(path);
  if (what == Plant::Fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  } else {
    fs::create_symlink("/dev/zero", path);
  }
}

struct Reader {
  const char* name;
  // Prepares what the reader needs and answers the path to plant at.
  std::function<fs::path(const test::IsolatedHome&)> prepare;
  // Runs the reader; true when it answered as for an unreadable file.
  std::function<bool()> read_refused;
};

fs::path steam(const test::IsolatedHome& home) {
  return fs::path(home.home()) / ".local" / "share" / "Steam";
}

const Reader kReaders[] = {
    {"settings.json", [](const test::IsolatedHome& home) { return home.settings_file(); },
     [] { return !load_settings_strict(); }},
    {"build-metadata.json",
     [](const test::IsolatedHome& home) {
       const fs::path folder = fs::path(home.home()) / "Games" / "Ashgrove" / "Rho";
       test::install_game(folder, {.product = "FifoRho", .variant = "Rho"});
       return test::metadata_file(folder, "FifoRho");
     },
     [] {
       return recognise((fs::path(getenv("HOME")) / "Games" / "Ashgrove" / "Rho").string(),
                        GameSource::Launcher)
                  .kind != Recognition::Game;
     }},
    {"ag_registry.json",
     [](const test::IsolatedHome& home) { return home.save_root() / "ag_registry.json"; },
     [] { return list_found_games({}, {}).empty(); }},
    {"libraryfolders.vdf",
     [](const test::IsolatedHome& home) {
       return steam(home) / "steamapps" / "libraryfolders.vdf";
     },
     [] { return steam_libraries().size() == 1; }},
    {"appmanifest",
     [](const test::IsolatedHome& home) {
       fs::create_directories(steam(home) / "steamapps" / "common" / "Game");
       return steam(home) / "steamapps" / "appmanifest_7.acf";
     },
     [] { return steam_installs(std::vector<std::uint32_t>{7}).empty(); }},
    {"news.json",
     [](const test::IsolatedHome& home) {
       return fs::path(home.home()) / ".local" / "share" / "com.ashgrove.corvane" / "news.json";
     },
     [] { return read_news_cache().empty(); }},
    {"launcher.log", [](const test::IsolatedHome& home) { return home.log_file(); },
     [] {
       Guard guard;
       return diagnostics_report(guard, {}).find("Recent log:\n(no log yet)\n") !=
              std::string::npos;
     }},
};

TEST(LocalReaders, FifosAndDevicesAnswerAtOnceAsUnreadable) {
  for (const Reader& reader : kReaders) {
    for (const Plant what : {Plant::Fifo, Plant::LinkToZero}) {
      const char* planted = what == Plant::Fifo ? "FIFO" : "link to /dev/zero";
      test::IsolatedHome home;
      const fs::path path = reader.prepare(home);
      plant(what, path);
      auto answer = std::async(std::launch::async, reader.read_refused);
      if (answer.wait_for(3s) == std::future_status::timeout) {
        ADD_FAILURE() << reader.name << " (" << planted << "): no answer within 3 s";
        // A writer and a reader for a moment let the blocked call end.
        const int both = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (both >= 0) ::close(both);
      }
      EXPECT_TRUE(answer.get()) << reader.name << " (" << planted << ")";
    }
  }
}

// The log is written beside every command; a FIFO in its place must cost
// neither a hang nor the line's caller.
TEST(LocalReaders, ALogFileThatIsAFifoIsNotWaitedFor) {
  test::IsolatedHome home;
  plant(Plant::Fifo, home.log_file());
  auto answer = std::async(std::launch::async, [] {
    start_logging(false);
    log::info(log::target::lib, "line");
    log::start({false, {}});
  });
  if (answer.wait_for(3s) == std::future_status::timeout) {
    ADD_FAILURE() << "the log write blocked on the FIFO";
    // A reader lets the blocked open end, and stays until the write is done.
    const int reader = ::open(home.log_file().c_str(), O_RDONLY | O_NONBLOCK);
    answer.get();
    if (reader >= 0) ::close(reader);
    return;
  }
  answer.get();
}

}  // namespace
}  // namespace corvane
