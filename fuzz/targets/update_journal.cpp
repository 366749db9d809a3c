// The update journal, read at every start to decide what recovery undoes or
// finishes: any bytes give a journal or a text, a journal names only paths
// inside the game folder, and a journal that was read is written and read
// again unchanged.
#include "fuzz/target.h"
#include "update/journal.h"
#include "update/manifest.h"

using namespace corvane;
using namespace corvane::update;

namespace {

bool same(const Journal& a, const Journal& b) {
  return a.state == b.state && a.from == b.from && a.to == b.to && a.replaced == b.replaced &&
         a.added == b.added && a.removed == b.removed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto journal = parse_journal(fuzz::as_text(data, size));
  if (!journal) return 0;
  for (const auto* list : {&journal->replaced, &journal->added, &journal->removed}) {
    for (const std::string& path : *list) {
      fuzz::require(is_game_path(path), "a journal names only game paths");
    }
  }
  auto again = parse_journal(journal_text(*journal));
  fuzz::require(again && same(*again, *journal), "a written journal reads back the same");
  return 0;
}
