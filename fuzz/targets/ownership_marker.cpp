// The ownership marker in the launcher's folders beside a game. The input is
// the game folder's name, a line break, then the marker's text. A marker
// matches at most one purpose, and the launcher's own marker for any name
// always matches.
#include <string>

#include "common/text.h"
#include "fuzz/target.h"
#include "update/owner.h"

using namespace corvane;
using update::Purpose;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  const std::string_view game = input.substr(0, line_end);
  const std::string_view marker = input.substr(line_end + 1);

  const bool staging = update::marker_matches(marker, game, Purpose::Staging);
  const bool backup = update::marker_matches(marker, game, Purpose::Backup);
  fuzz::require(!(staging && backup), "a marker names one purpose");

  // Folder names reach the marker through the lossy conversion, so they are
  // always valid UTF-8.
  const std::string name = utf8_lossy(game);
  for (Purpose purpose : {Purpose::Staging, Purpose::Backup}) {
    const std::string own = update::marker_text(name, purpose);
    fuzz::require(update::marker_matches(own, name, purpose), "the launcher's marker matches");
    const Purpose other = purpose == Purpose::Staging ? Purpose::Backup : Purpose::Staging;
    fuzz::require(!update::marker_matches(own, name, other), "not for the other purpose");
  }
  return 0;
}
