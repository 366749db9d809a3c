// A stand-in game: sleeps, then exits with a code.
// Usage: corvane_test_game [MILLISECONDS [EXIT-CODE]]
// Started without arguments (as the launcher starts games), it reads
// "MILLISECONDS EXIT-CODE" from "test-game.txt" in its working folder, if any.
// It ends early, with the same code, once "stop-game" appears in its working
// folder: a test can give it all the time a loaded machine needs and still end
// it as soon as it has been checked.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  long wait_ms = argc > 1 ? std::atol(argv[1]) : 0;
  int code = argc > 2 ? std::atoi(argv[2]) : 0;
  if (argc == 1) std::ifstream("test-game.txt") >> wait_ms >> code;
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(wait_ms);
  std::error_code ignored;
  while (Clock::now() < until && !std::filesystem::exists("stop-game", ignored)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    std::this_thread::sleep_for(std::clamp(left, std::chrono::milliseconds(0),
                                           std::chrono::milliseconds(20)));
  }
  return code;
}
