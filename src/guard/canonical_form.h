// A folder's canonical form: the spelling the system itself resolves it to,
// for comparisons that must see through links, junctions, substituted drives
// and (on Windows) a different letter case.
#pragma once

#include <optional>
#include <string>

namespace corvane {

// The path with every link of its existing part resolved; the part that does
// not exist yet is appended as given. None for a relative path and when no
// ancestor can be resolved: a relative path would resolve against the
// working folder, which names nothing the caller meant.
std::optional<std::string> canonical_form(const std::string& path);

}  // namespace corvane
