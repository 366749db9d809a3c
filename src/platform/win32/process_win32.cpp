/*
 * Lists running processes, and starts, waits for and releases child processes. start_process
 * widens its arguments, has command_line quote them, and passes the result to
 * start_with_command_line, which calls CreateProcessW and gives the process handle to a Process.
 * That object owns the handle, with -1 standing for none, and closes it when destroyed; closing
 * does not end the child. Callers with their own quoting rules can pass start_with_command_line a
 * finished line.
 */
#include <windows.h>
// The headers below need the one above first.
#include <tlhelp32.h>

#include <utility>

#include "platform/process.h"
#include "platform/win32/command_line_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/held_win32.h"
#include "platform/win32/os_error_win32.h"
#include "platform/win32/text_win32.h"

namespace corvane::platform {

namespace win32 {

// Quotes one argument so that the usual C runtime parsing gives it back unchanged. An empty one
// becomes a pair of quotes, as it would vanish otherwise.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  // The run of backslashes not yet written; how many go out depends on what follows. For x\"y the
  // run is 1, so 1*2+1 = 3 backslashes precede the quote; in an argument that needs quotes for a
  // blank, x\y keeps its 1.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only right before a quote.
    const size_t copies = c == L'"' ? backslashes * 2 + 1 : backslashes;
    quoted.append(copies, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, L'\\');  // the closing quote must stay a quote
  return quoted + L"\"";
}

std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
  // The program name is split by other rules: no escapes, quotes only group.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& arg : args) line += L" " + quote_argument(arg);
  return line;
}

}  // namespace win32

namespace {

using win32::Handle;
using win32::last_error;

constexpr DWORD kImagePathUnits = 1024;

}  // namespace

Result<std::vector<ProcessEntry>> process_snapshot() {
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.ok()) return std::unexpected(last_error("list processes", ""));
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is filled in first.
  entry.dwSize = sizeof entry;
  std::vector<ProcessEntry> entries;
  if (!Process32FirstW(snapshot.get(), &entry)) {
    return std::unexpected(last_error("list processes", ""));
  }
  do {
    entries.push_back({entry.th32ProcessID, win32::to_utf8(entry.szExeFile)});
  } while (Process32NextW(snapshot.get(), &entry));
  return entries;
}

Result<std::string> process_image_path(std::uint32_t pid) {
  const std::string subject = "process " + std::to_string(pid);
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.ok()) return std::unexpected(last_error("query process image", subject));
  std::wstring path(kImagePathUnits, L'\0');
  // Goes in as the room in UTF-16 units and comes back as the length without the terminator, which
  // the resize relies on. A path that does not fit makes the call fail.
  DWORD size = kImagePathUnits;
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
    return std::unexpected(last_error("query process image", subject));
  }
  path.resize(size);
  return win32::to_utf8(path);
}

// The source is left with -1, so that its destructor does not close the handle now owned here.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), handle_(std::exchange(other.handle_, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
  // The old handle moves into `other` and is closed when that object is destroyed, not here.
  // Self-assignment changes nothing.
  std::swap(pid_, other.pid_);
  std::swap(handle_, other.handle_);
  return *this;
}

Process::~Process() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Result<int> Process::wait() {
  const auto process = reinterpret_cast<HANDLE>(handle_);
  const std::string subject = "process " + std::to_string(pid_);
  // -1 is also the pseudo handle of the calling process, which never ends.
  if (handle_ == -1) {
    return std::unexpected(win32::os_error("wait for process", subject, ERROR_INVALID_HANDLE));
  }
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) {
    return std::unexpected(last_error("wait for process", subject));
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) {
    return std::unexpected(last_error("wait for process", subject));
  }
  // A crash code such as 0xC0000005 comes out negative, here -1073741819. The handle stays open,
  // so waiting again is possible.
  return static_cast<int>(code);
}

Result<Process> start_process(const std::string& exe, const std::vector<std::string>& args,
                              const std::string& workdir) {
  const std::wstring program = win32::to_wide(exe);
  std::vector<std::wstring> wide_args;
  for (const auto& arg : args) wide_args.push_back(win32::to_wide(arg));
  return win32::start_with_command_line(program, win32::command_line(program, wide_args), workdir);
}

Result<Process> win32::start_with_command_line(const std::wstring& program, std::wstring line,
                                               const std::string& workdir) {
  const std::wstring folder = win32::to_wide(workdir);

  // A program written a moment ago may still be held by a scanner.
  return win32::while_held(
      [&]() -> Result<Process> {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // Copied inside the lambda so that a repeated attempt starts from the unchanged line.
        std::wstring writable = line;  // the call may write into it
        // Naming the program separately keeps Windows from picking it out of the line or searching
        // PATH for it. A null folder starts the child in the caller's current directory, and no
        // handles are inherited.
        if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE,
                            CREATE_UNICODE_ENVIRONMENT, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
          const DWORD code = GetLastError();  // before the text conversion can change it
          return std::unexpected(win32::os_error("start", win32::to_utf8(program), code));
        }
        CloseHandle(info.hThread);
        return Process(info.dwProcessId, reinterpret_cast<std::intptr_t>(info.hProcess));
      },
      win32::in_use);
}

Result<void> start_detached(const std::string& exe, const std::vector<std::string>& args) {
  // Closing the handle is all Windows needs to let the process go.
  auto started = start_process(exe, args, "");
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace corvane::platform
