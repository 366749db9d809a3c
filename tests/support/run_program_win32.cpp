// CreateProcessW with both streams sent to files; the command line is quoted
// exactly as the launcher quotes its own children's.
#include <windows.h>

#include <filesystem>

#include "platform/win32/command_line_win32.h"
#include "platform/win32/text_win32.h"
#include "support/isolated_home.h"
#include "support/run_program.h"

namespace corvane::test {
namespace {

// The handle is inheritable because a child can only use it as a standard stream if it inherits
// it. The caller closes it.
HANDLE inheritable_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The C runtime writes text streams with CRLF line ends; the tests compare lines.
std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args) {
  TempDir streams;
  const auto out_path = streams.path() / "out";
  const auto err_path = streams.path() / "err";
  std::vector<std::wstring> wide_args;
  for (const auto& arg : args) wide_args.push_back(platform::win32::to_wide(arg));
  const std::wstring exe = platform::win32::to_wide(program);
  std::wstring line = platform::win32::command_line(exe, wide_args);

  ProgramRun run;
  {
    // NUL is at its end from the start, so a program that reads its input does not wait for any.
    HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag CreateProcessW does not use the three handles set below.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer; TRUE
    // lets the child inherit the stream handles.
    const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    // A started child has its own copies by now, so ours are closed before the early return, on
    // success and failure alike.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    // Leaves exit_code at -1 and both texts empty.
    if (!started) return run;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    // Codes above the range of int come out negative: 0xC0000005 becomes -1073741819.
    run.exit_code = static_cast<int>(code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  run.out = without_carriage_returns(read_text(out_path));
  run.err = without_carriage_returns(read_text(err_path));
  return run;
}

void kill_program(platform::Process& process) {
  // If the process cannot be opened, only the wait below is left to do.
  if (HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, process.pid())) {
    TerminateProcess(handle, 9);
    CloseHandle(handle);
  }
  (void)process.wait();
}

}  // namespace corvane::test
