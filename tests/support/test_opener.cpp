// A stand-in opener for CORVANE_OPEN_WITH that records what it was asked to
// open: appends its one argument and a line break to the file named in
// "{its own path without extension}.record". Tests copy it into their own
// folder, so each test has its own record.
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto named = std::filesystem::path(argv[0]).replace_extension(".record");
  std::ifstream in(named, std::ios::binary);
  std::string record;
  if (!std::getline(in, record) || record.empty()) return 3;
  std::ofstream out(std::filesystem::path(record), std::ios::binary | std::ios::app);
  out << argv[1] << '\n';
  return out.flush() ? 0 : 1;
}
