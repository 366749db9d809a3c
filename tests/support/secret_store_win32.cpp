// Windows: the Credential Manager of the test run's own Wine prefix (or of the
// test machine's user) needs nothing started; the tests delete their entry
// before each case.
#include "support/isolated_home.h"
#include "support/secret_store.h"

namespace corvane::test {

const std::filesystem::path& use_test_secret_store() {
  static TempDir folder;
  return folder.path();
}

}  // namespace corvane::test
