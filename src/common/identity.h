// Who the launcher is: the names and version every part reports.
#pragma once

namespace corvane {

inline constexpr const char* kProductName = "Corvane";
inline constexpr const char* kVersion = CORVANE_VERSION;
inline constexpr const char* kAppId = "com.ashgrove.corvane";
inline constexpr const char* kArch = "x86_64";

}  // namespace corvane
