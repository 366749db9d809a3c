// The demo games: a tiny real program that shows its title and scene from
// the data files beside it and keeps running until it is closed (or for the
// seconds given), so that the launcher has a real game to install, update,
// verify and start.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

std::string read_beside(const std::filesystem::path& program, const char* name) {
  std::ifstream in(program.parent_path() / "data" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path program = std::filesystem::absolute(argv[0]);
  const std::string title = read_beside(program, "title.txt");
  if (title.empty()) {
    std::cerr << "the game's data folder is missing or damaged\n";
    return 2;
  }
  std::cout << title << read_beside(program, "scene.txt") << std::flush;
  const long seconds = argc > 1 ? std::atol(argv[1]) : 3600;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}
