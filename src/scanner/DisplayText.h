#pragma once

// Showing the engine's messages and listings. A file name may hold any byte
// but the separator, so a name with a line feed could print a line of its
// own (a fake entry in a numbered list), one with an escape byte could
// drive the terminal, and one with bidirectional controls could show as
// another name.

#include <string>
#include <string_view>

namespace scanner {

// One line to show, with every byte of a control character (below 0x20, 0x7F,
// the C1 controls U+0080-U+009F), of a bidirectional control (U+061C,
// U+200E/F, U+202A-E, U+2066-9) and of anything that is not UTF-8 written as
// \xNN in two lower-case hex digits, except the line feeds that open it:
// some messages begin with an empty line ("\nScan complete: ..."). That
// exception is sound only for lines that begin with fixed text, as every
// message and listing line does: none starts with a name.
std::string DisplayText(std::string_view line);

}  // namespace scanner
