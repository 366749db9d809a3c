// The one start of libgcrypt for the whole process. Private to src/crypto.
#pragma once

namespace corvane::crypto::detail {

// Starts libgcrypt the first time it is called, from any thread; later calls
// return at once. Every function in src/crypto calls it before using the library.
void ensure_gcrypt();

// Development builds read it at the start of libgcrypt: a value other than
// "0" keeps libgcrypt off the processor's SHA extensions.
inline constexpr const char* kNoShaExtensionsVariable = "CORVANE_BENCH_NO_SHA_EXT";

}  // namespace corvane::crypto::detail
