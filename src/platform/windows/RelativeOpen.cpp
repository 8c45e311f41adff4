/*
 * Opens one name below a directory handle through NtCreateFile, passing it as a counted string
 * that needs no terminator.
 */
#include "platform/windows/RelativeOpen.h"

namespace platform::windows {

NTSTATUS OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options, HANDLE& opened,
                      ULONG sharing, ULONG disposition) {
  opened = INVALID_HANDLE_VALUE;
  // A counted name holds at most 32,767 characters; no single name comes near.
  if (name.size() > 0x7FFF) return static_cast<NTSTATUS>(0xC0000033);  // STATUS_OBJECT_NAME_INVALID
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  // Length is a 16-bit byte count: 32,767 characters make 65,534 bytes, while 32,768 would wrap to
  // 0.
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE handle = nullptr;
  // FILE_SYNCHRONOUS_IO_NONALERT requires SYNCHRONIZE access, so it is added to whatever the
  // caller asks for.
  const NTSTATUS result =
      ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &status, nullptr, 0, sharing, disposition,
                     options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  // Only negative statuses are errors or warnings.
  if (result >= 0) opened = handle;
  return result;
}

}  // namespace platform::windows
