// The system's secret store: the Credential Manager on Windows, the Secret
// Service on Linux. Secrets never touch a file of the launcher's.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace corvane::platform {

struct CredentialName {
  std::string target;  // the entry's name, e.g. "members-area.Corvane"
  std::string user;    // e.g. "members-area"
};

// Stores the secret, replacing an earlier one of the same target. On Windows:
// a generic credential with enterprise persistence, the secret as UTF-16.
Result<void> store_credential(const CredentialName& name, const std::string& secret);

// None when no secret is stored under the target.
Result<std::optional<std::string>> read_credential(const CredentialName& name);

// Deleting a secret that is not there succeeds.
Result<void> delete_credential(const CredentialName& name);

}  // namespace corvane::platform
