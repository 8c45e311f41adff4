# Checks what tarnwick.exe and tarnwick-cli.exe carry, read back from the files
# with the mingw binutils (cmake -P). Inputs: OBJDUMP, WINDRES, WINDOWED, CONSOLE.
set(failures "")

function(expect_in text what)
  foreach(fragment IN LISTS ARGN)
    string(FIND "${text}" "${fragment}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n${what}: missing \"${fragment}\"" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

execute_process(COMMAND "${OBJDUMP}" -p "${WINDOWED}" OUTPUT_VARIABLE headers)
expect_in("${headers}" "tarnwick.exe headers" "(Windows GUI)")
execute_process(COMMAND "${OBJDUMP}" -p "${CONSOLE}" OUTPUT_VARIABLE headers)
expect_in("${headers}" "tarnwick-cli.exe headers" "(Windows CUI)")

execute_process(COMMAND "${WINDRES}" -i "${WINDOWED}" -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the resources of ${WINDOWED}")
endif()
# Exactly these three kinds: the image, its group and the version block; no manifest.
string(REGEX MATCHALL "/\\* Type: [^\n]*" kinds "${resources}")
if(NOT kinds STREQUAL "/* Type: icon;/* Type: group icon;/* Type: version")
  set(failures "${failures}\ntarnwick.exe resource kinds: ${kinds}")
endif()
set(quote "\"")
expect_in("${resources}" "tarnwick.exe icon group"
  "1 14 /* RT_GROUP_ICON */"
  "0, 1, 1,\t /* Has 1 elements.  */"
  "${quote}\\040\\040\\000\\000${quote}, 1, 32,")
expect_in("${resources}" "tarnwick.exe version block"
  "1 VERSIONINFO\n FILEVERSION 1, 0, 0, 334\n PRODUCTVERSION 1, 0, 0, 334\n"
  " FILEOS 0x4\n FILETYPE 0x1\n"
  "BLOCK ${quote}040904E4${quote}"
  "VALUE ${quote}FileDescription${quote}, ${quote}Tarnwick${quote}\n"
  "VALUE ${quote}FileVersion${quote}, ${quote}1.0.0.334${quote}\n"
  "VALUE ${quote}InternalName${quote}, ${quote}tarnwick${quote}\n"
  "VALUE ${quote}OriginalFilename${quote}, ${quote}tarnwick.exe${quote}\n"
  "VALUE ${quote}ProductName${quote}, ${quote}Tarnwick${quote}\n"
  "VALUE ${quote}ProductVersion${quote}, ${quote}1.0.0.334${quote}\n"
  "VALUE ${quote}CompanyName${quote}, "
  "VALUE ${quote}LegalCopyright${quote}, "
  "VALUE ${quote}Translation${quote}, 0x409, 1252")
string(FIND "${resources}" "FILEFLAGS " flags)
if(NOT flags EQUAL -1)
  set(failures "${failures}\ntarnwick.exe version block: file flags are set")
endif()

# The console program: the same version block under its own names, no icon.
execute_process(COMMAND "${WINDRES}" -i "${CONSOLE}" -O rc OUTPUT_VARIABLE console_resources RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the resources of ${CONSOLE}")
endif()
string(REGEX MATCHALL "/\\* Type: [^\n]*" kinds "${console_resources}")
if(NOT kinds STREQUAL "/* Type: version")
  set(failures "${failures}\ntarnwick-cli.exe resource kinds: ${kinds}")
endif()
expect_in("${console_resources}" "tarnwick-cli.exe version block"
  "1 VERSIONINFO\n FILEVERSION 1, 0, 0, 334\n PRODUCTVERSION 1, 0, 0, 334\n"
  "VALUE ${quote}FileVersion${quote}, ${quote}1.0.0.334${quote}\n"
  "VALUE ${quote}InternalName${quote}, ${quote}tarnwick-cli${quote}\n"
  "VALUE ${quote}OriginalFilename${quote}, ${quote}tarnwick-cli.exe${quote}\n"
  "VALUE ${quote}ProductName${quote}, ${quote}Tarnwick${quote}\n"
  "VALUE ${quote}ProductVersion${quote}, ${quote}1.0.0.334${quote}\n")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message("tarnwick.exe: GUI subsystem, icon group 1 with one 32x32 32-bit image, version 1.0.0.334; "
        "tarnwick-cli.exe: console subsystem, version 1.0.0.334")
