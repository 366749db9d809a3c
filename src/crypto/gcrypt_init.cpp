#include "crypto/gcrypt_init.h"

#include <gcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"

namespace corvane::crypto::detail {
namespace {

// BLAKE2b arrived in 1.8; Ed25519 and SHA-256 are older.
constexpr const char* kMinimumVersion = "1.8.0";

// Benchmarks measure machines without SHA extensions on one that has them.
// libgcrypt takes the switch only before its version check.
void keep_off_sha_extensions() {
#ifdef CORVANE_DEV
  const auto off = platform::environment_variable(kNoShaExtensionsVariable);
  if (!off || off->empty() || *off == "0") return;
  for (const char* feature : {"intel-shaext", "arm-sha2"}) {
    gcry_control(GCRYCTL_DISABLE_HWF, feature, nullptr);
  }
#endif
}

bool start_gcrypt() {
  keep_off_sha_extensions();
  if (!gcry_check_version(kMinimumVersion)) {
    // Without its hash and signature functions the launcher cannot trust
    // anything it downloads; this is a broken installation, not a runtime state.
    std::fprintf(stderr, "libgcrypt %s or newer is required, found %s\n", kMinimumVersion,
                 gcry_check_version(nullptr));
    std::abort();
  }
  // The launcher only verifies public signatures and hashes public data, and the
  // publishing tool reads its secret key from a plain file anyway: locked
  // memory would protect nothing and only warns where mlock is not permitted.
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return true;
}

}  // namespace

void ensure_gcrypt() {
  // A function-local static is initialised exactly once, even when several
  // threads arrive here together; the others wait until it is done.
  [[maybe_unused]] static const bool started = start_gcrypt();
}

}  // namespace corvane::crypto::detail
