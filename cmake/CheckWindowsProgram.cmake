# cmake -DOBJDUMP=<objdump> -DPROGRAM=<file.exe> -DSUBSYSTEM=<console|gui> [-DRESOURCES=ON]
#       -P CheckWindowsProgram.cmake
# Fails unless the program is linked for the given subsystem, carries
# resources only when asked to, and needs no DLL beyond those Windows ships.
cmake_minimum_required(VERSION 3.25)

set(system_dlls ADVAPI32 COMCTL32 COMDLG32 GDI32 IMM32 KERNEL32 MSVCRT NETAPI32 NTDLL OLE32 OLEAUT32 SHELL32 SHLWAPI
    USER32 USERENV UXTHEME VERSION WINMM WS2_32 DWMAPI AUTHZ D3D9 D3D11 DXGI MPR SETUPAPI WTSAPI32 PSAPI SHCORE)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read ${PROGRAM}")
endif()
if(SUBSYSTEM STREQUAL "console")
  set(expected "Windows CUI")
else()
  set(expected "Windows GUI")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+[0-9a-f]+[ \t]+\\(${expected}\\)")
  message(FATAL_ERROR "${PROGRAM} is not linked for the ${SUBSYSTEM} subsystem")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: (.+)\\.[dD][lL][lL]" "\\1" name "${import}")
  string(TOUPPER "${name}" name)
  # API sets (Qt's Windows platform imports a few): names the loader of
  # Windows 8 and later maps onto its own DLLs.
  if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^API-MS-WIN-")
    message(FATAL_ERROR "${PROGRAM} needs ${name}.dll, which Windows does not ship")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -h ${PROGRAM} OUTPUT_VARIABLE sections)
if(sections MATCHES "\\.rsrc" AND NOT RESOURCES)
  message(FATAL_ERROR "${PROGRAM} carries resources")
endif()
if(RESOURCES AND NOT sections MATCHES "\\.rsrc")
  message(FATAL_ERROR "${PROGRAM} carries no resources")
endif()
