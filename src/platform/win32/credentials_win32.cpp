// Generic credentials of the Credential Manager. The secret is kept as UTF-16
// so that other Windows tools show and read it as text.
#include <windows.h>
// The headers below need the one above first.
#include <wincred.h>

#include "platform/credentials.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {
namespace {

// The value 3 of the credential API: kept for the user across logons and
// carried with a roaming profile.
constexpr DWORD kPersistEnterprise = CRED_PERSIST_ENTERPRISE;

}  // namespace

Result<void> store_credential(const CredentialName& name, const std::string& secret) {
  std::wstring target = win32::to_wide(name.target);
  std::wstring user = win32::to_wide(name.user);
  std::wstring blob = win32::to_wide(secret);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.Persist = kPersistEnterprise;
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
  credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
  const BOOL written = CredWriteW(&credential, 0);
  SecureZeroMemory(blob.data(), blob.size() * sizeof(wchar_t));
  if (!written) return std::unexpected(win32::last_error("store credential", name.target));
  return {};
}

Result<std::optional<std::string>> read_credential(const CredentialName& name) {
  CREDENTIALW* credential = nullptr;
  if (!CredReadW(win32::to_wide(name.target).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    if (GetLastError() == ERROR_NOT_FOUND) return std::nullopt;
    return std::unexpected(win32::last_error("read credential", name.target));
  }
  const auto* units = reinterpret_cast<const wchar_t*>(credential->CredentialBlob);
  const std::wstring_view blob(units, credential->CredentialBlobSize / sizeof(wchar_t));
  std::string secret = win32::to_utf8(blob);
  CredFree(credential);
  return secret;
}

Result<void> delete_credential(const CredentialName& name) {
  if (!CredDeleteW(win32::to_wide(name.target).c_str(), CRED_TYPE_GENERIC, 0) &&
      GetLastError() != ERROR_NOT_FOUND) {
    return std::unexpected(win32::last_error("delete credential", name.target));
  }
  return {};
}

}  // namespace corvane::platform
