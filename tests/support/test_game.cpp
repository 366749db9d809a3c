// Usage: corvane_test_game [MILLISECONDS [EXIT-CODE]]
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  const long wait_ms = argc > 1 ? std::atol(argv[1]) : 0;
  const int code = argc > 2 ? std::atoi(argv[2]) : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  return code;
}
