/*
 * Turns a Windows error code into readable text and into an Error whose kind tells a missing entry
 * or a shortage of handles from other failures.
 */
#include "platform/windows/SystemError.h"

#include <string>

#include "platform/windows/Unicode.h"

namespace platform::windows {

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which LocalFree releases below. When it has no text for the
  // code, `length` is 0 and `buffer` stays null, so the message falls back to the bare number.
  DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer != nullptr ? buffer : L"", length);
  ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "Windows error " + std::to_string(code);
  return ToUtf8(message);
}

Error SystemError(std::string_view operation, std::string_view path, DWORD code) {
  std::string message;
  message.append(operation).append(" ").append(path).append(": ").append(SystemMessage(code));
  ErrorKind kind = ErrorKind::Other;
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) kind = ErrorKind::NotFound;
  if (code == ERROR_TOO_MANY_OPEN_FILES || code == ERROR_NO_SYSTEM_RESOURCES) kind = ErrorKind::OutOfHandles;
  return Error(std::move(message), kind);
}

}  // namespace platform::windows
