// A stand-in game: sleeps, then exits with a code.
// Usage: corvane_test_game [MILLISECONDS [EXIT-CODE]]
// Started without arguments (as the launcher starts games), it reads
// "MILLISECONDS EXIT-CODE" from "test-game.txt" in its working folder, if any.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  long wait_ms = argc > 1 ? std::atol(argv[1]) : 0;
  int code = argc > 2 ? std::atoi(argv[2]) : 0;
  if (argc == 1) std::ifstream("test-game.txt") >> wait_ms >> code;
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  return code;
}
