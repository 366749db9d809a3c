// A stand-in launcher installer: writes its arguments, one per line, to the
// file named by CORVANE_TEST_INSTALLER_RECORD (inherited from the launcher
// that starts it), then exits 0.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("CORVANE_TEST_INSTALLER_RECORD");
  if (record == nullptr) return 2;
  // Written under another name first, so that a test polling for the record
  // never reads half of it.
  const std::string temporary = std::string(record) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    if (!out.flush()) return 1;
  }
  return std::rename(temporary.c_str(), record) == 0 ? 0 : 1;
}
