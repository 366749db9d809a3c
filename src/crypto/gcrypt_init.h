// The one start of libgcrypt for the whole process. Private to src/crypto.
#pragma once

namespace corvane::crypto::detail {

// Starts libgcrypt the first time it is called, from any thread; later calls
// return at once. Every function in src/crypto calls it before using the library.
void ensure_gcrypt();

}  // namespace corvane::crypto::detail
