// Secrets in the Secret Service (the desktop keyring) through
// libsecret, in the session's default collection. There is no fallback to a
// file: without a Secret Service the secret is not kept at all.
#include <libsecret/secret.h>

#include "platform/credentials.h"

namespace corvane::platform {
namespace {

// The target names the entry, as on Windows; the user travels along so that a
// keyring browser shows the same entry the Credential Manager would.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"com.ashgrove.corvane.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

OsError secret_error(const char* op, const CredentialName& name, GError* error) {
  OsError out{op, name.target, 0, "the Secret Service gave no reason", false};
  if (error != nullptr) {
    out.code = error->code;
    out.message = error->message;
    g_error_free(error);
  }
  return out;
}

}  // namespace

Result<void> store_credential(const CredentialName& name, const std::string& secret) {
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, name.target.c_str(), secret.c_str(), nullptr, &error,
      "target", name.target.c_str(), "user", name.user.c_str(), nullptr);
  if (!stored) return std::unexpected(secret_error("store credential", name, error));
  return {};
}

Result<std::optional<std::string>> read_credential(const CredentialName& name) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "target",
                                             name.target.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(secret_error("read credential", name, error));
  if (found == nullptr) return std::nullopt;
  std::string secret(found);
  secret_password_free(found);  // overwrites the copy libsecret handed out
  return secret;
}

Result<void> delete_credential(const CredentialName& name) {
  GError* error = nullptr;
  // False with no error: there was nothing to delete.
  secret_password_clear_sync(schema(), nullptr, &error, "target", name.target.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(secret_error("delete credential", name, error));
  return {};
}

}  // namespace corvane::platform
