/*
 * Tests the platform layer's file operations on Windows: listing, status, removal, path
 * conversion, walking and the local time offset. Expected values come from direct Win32 calls, and
 * files with awkward names are made and looked for by verbatim paths, so that an error in the
 * layer cannot hide itself on both sides of a comparison. ExpectListedAndMeasured holds the two
 * ways of listing and the status queries to the same names and sizes. Operations that return an
 * optional error are expected to be false when they succeed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "DirectoryLink.h"
#include "HeldFile.h"
#include "TempDir.h"
#include "platform/DirectoryReader.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/OpenedDirectory.h"
#include "platform/Path.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/SystemPath.h"
#include "platform/windows/Unicode.h"

using platform::EntryType;
using platform::windows::ToWide;

namespace {

// Describes a link itself and not its target. A missing entry gives INVALID_FILE_ATTRIBUTES, which
// the removal tests rely on.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(ToWide(path).value().c_str()); }

TEST(WindowsFileSystem, DirectoryLinkIsListedAsALinkAndOnlyStatusFollowsIt) {
  testsupport::TempDir dir;
  dir.WriteFile("target/inside.log", "123");
  // Never removed by the test: under Wine that would act on the target.
  testsupport::DirectoryLink link(dir / "link", dir / "target");
  ASSERT_EQ(link.failure(), "");
  // Makes sure that the fixture is a directory link at all; with either flag missing, the checks
  // below would prove nothing about links.
  const DWORD attributes = Attributes(dir / "link");
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);

  // Searching for the link's exact name yields the link's own record, the source of the size
  // expected in the listing.
  WIN32_FIND_DATAW own;
  HANDLE find = ::FindFirstFileW(ToWide(dir / "link").value().c_str(), &own);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  ::FindClose(find);

  auto directory = platform::OpenedDirectory::Open(dir.path());
  ASSERT_TRUE(directory.ok()) << directory.error().Message();
  auto listing = directory.value().List();
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  ASSERT_EQ(listing.value().size(), 2u);
  // The entries are taken by position: "link" comes before "target" by name.
  const auto& linkEntry = listing.value()[0];
  EXPECT_EQ(linkEntry.name, "link");
  EXPECT_EQ(linkEntry.type, EntryType::Link);
  // The size comes in two 32-bit halves. A high half of 1 and a low half of 0 make 4294967296, so
  // the high half is widened before the shift.
  EXPECT_EQ(linkEntry.size, static_cast<std::int64_t>((std::uint64_t{own.nFileSizeHigh} << 32) | own.nFileSizeLow));
  EXPECT_EQ(listing.value()[1].type, EntryType::Directory);

  // Unlike the listing, the status query follows the link and so reports a directory.
  auto status = platform::GetFileStatus(dir / "link");
  ASSERT_TRUE(status.ok()) << status.error().Message();
  EXPECT_TRUE(status.value().isDirectory);
}

TEST(WindowsFileSystem, LongPathsAreListedMeasuredAndRemoved) {
  testsupport::TempDir dir;
  std::string deep = dir.path();
  // 320 characters is well over MAX_PATH (260), while each element stays short enough for the file
  // system. A level adds 31 characters with its separator, so a start of 50 reaches 329 after nine
  // levels.
  for (int level = 0; deep.size() < 320; ++level) {
    deep = platform::JoinPath(deep, "a-rather-long-directory-name-" + std::to_string(level));
  }
  ASSERT_FALSE(platform::CreateDirectories(deep));
  const std::string file = platform::JoinPath(deep, "junk.log");
  ASSERT_FALSE(platform::WriteWholeFile(file, "12345"));

  {
    auto directory = platform::OpenedDirectory::Open(deep);
    ASSERT_TRUE(directory.ok()) << directory.error().Message();
    auto listing = directory.value().List();
    ASSERT_TRUE(listing.ok()) << listing.error().Message();
    ASSERT_EQ(listing.value().size(), 1u);
    EXPECT_EQ(listing.value()[0].name, "junk.log");
    EXPECT_EQ(listing.value()[0].size, 5);
    auto status = platform::GetFileStatus(file);
    ASSERT_TRUE(status.ok()) << status.error().Message();
    EXPECT_EQ(status.value().size, 5);

    EXPECT_FALSE(directory.value().Remove("junk.log"));
    EXPECT_TRUE(platform::GetFileStatus(file).error().IsNotFound());
    // Messages show the path as given, never its verbatim form.
    auto again = directory.value().Remove("junk.log");
    ASSERT_TRUE(again);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the system's reason open.
    EXPECT_EQ(again->Message().rfind("remove " + file + ": ", 0), 0u) << again->Message();
  }
  // Has to come after the block above, since an open OpenedDirectory keeps its directory from
  // being removed.
  EXPECT_FALSE(platform::RemoveEntry(deep));
}

// With no removal relative to a handle, the opened directory is what keeps
// a path naming it: held without delete sharing, it can be neither renamed
// nor removed, while its entries still can.
TEST(WindowsOpenedDirectory, StaysInPlaceWhileOpen) {
  testsupport::TempDir dir;
  dir.WriteFile("loc/a.tmp", "x");
  const std::wstring loc = ToWide(dir / "loc").value();
  const std::wstring moved = ToWide(dir / "moved").value();
  {
    auto directory = platform::OpenedDirectory::Open(dir / "loc");
    ASSERT_TRUE(directory.ok()) << directory.error().Message();
    EXPECT_FALSE(::MoveFileW(loc.c_str(), moved.c_str()));
    EXPECT_FALSE(directory.value().Remove("a.tmp"));
    // The directory is already empty here, so the refusal comes from the open handle and not from
    // remaining entries.
    EXPECT_TRUE(platform::RemoveEntry(dir / "loc"));
    EXPECT_NE(Attributes(dir / "loc"), INVALID_FILE_ATTRIBUTES);
  }
  // The same rename that failed above now succeeds, which shows that only the open directory stood
  // in its way.
  EXPECT_TRUE(::MoveFileW(loc.c_str(), moved.c_str()));
}

TEST(WindowsFileSystem, ReadOnlyFilesAreRemovedOrKeepAllTheirAttributes) {
  testsupport::TempDir dir;
  dir.WriteFile("locked.tmp", "x");
  const std::wstring locked = ToWide(dir / "locked.tmp").value();
  ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  // A precondition: if the plain call could delete the file, the removal below would not show that
  // the read-only attribute is dealt with.
  ASSERT_FALSE(::DeleteFileW(locked.c_str())) << "the system ignores the read-only attribute";
  EXPECT_FALSE(platform::RemoveEntry(dir / "locked.tmp"));
  EXPECT_EQ(Attributes(dir / "locked.tmp"), INVALID_FILE_ATTRIBUTES);

  // Held open without delete sharing, a read-only file resists even without
  // the attribute, and gets it back.
  dir.WriteFile("held.tmp", "x");
  const std::wstring held = ToWide(dir / "held.tmp").value();
  // Hidden and archive are set along with read-only, so that putting back the read-only flag alone
  // would fail the comparison at the end.
  const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW(held.c_str(), attributes));
  // The holder lives only inside the lambda: the removal is tried while the file is held, and the
  // file is free again once the error is returned.
  auto error = [&] {
    testsupport::HeldFile holder(dir / "held.tmp");
    return platform::RemoveEntry(dir / "held.tmp");
  }();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(),
            "remove " + (dir / "held.tmp") + ": " + platform::windows::SystemMessage(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Attributes(dir / "held.tmp"), attributes);
}

TEST(WindowsFileSystem, OnlyMissingFilesAndPathsCountAsNotFound) {
  struct Case {
    DWORD code;
    bool notFound;
  };
  // The last three codes concern entries that may well exist or names that cannot, so treating
  // them as "not found" would hide a real failure.
  for (Case c : {Case{ERROR_FILE_NOT_FOUND, true}, Case{ERROR_PATH_NOT_FOUND, true}, Case{ERROR_ACCESS_DENIED, false},
                 Case{ERROR_INVALID_NAME, false}, Case{ERROR_SHARING_VIOLATION, false}}) {
    platform::Error error = platform::windows::SystemError("stat", "C:\\x", c.code);
    EXPECT_EQ(error.IsNotFound(), c.notFound) << c.code;
    EXPECT_EQ(error.Message(), "stat C:\\x: " + platform::windows::SystemMessage(c.code));
  }
  testsupport::TempDir dir;
  dir.WriteFile("file", "");
  // Through a file, Windows answers "path not found".
  EXPECT_TRUE(platform::GetFileStatus(dir / "file\\child").error().IsNotFound());
  // Angle brackets are not allowed in Windows names, so the system rejects the name itself and
  // does not report a missing file.
  auto badName = platform::GetFileStatus(dir / "bad<name>");
  ASSERT_FALSE(badName.ok());
  EXPECT_FALSE(badName.error().IsNotFound()) << badName.error().Message();
}

TEST(WindowsFileSystem, SystemMessagesAreTrimmedText) {
  // System message texts usually end in a line break, which would split the one-line errors they
  // are put into.
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DIR_NOT_EMPTY}) {
    std::string message = platform::windows::SystemMessage(code);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_NE(message.back(), ' ');
  }
}

std::wstring CurrentDirectory() {
  // With no buffer the call returns the size including the NUL, and with one the length without
  // it. For "C:\work" that is 8 and then 7, so the second resize drops the NUL.
  std::wstring current(::GetCurrentDirectoryW(0, nullptr), L'\0');
  current.resize(::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
  // Only a drive root ends in a backslash. Removing it lets callers append "\relative" without
  // doubling the separator.
  if (current.back() == L'\\') current.pop_back();
  return current;
}

// The system's own answer for a drive's working directory, without a trailing backslash.
std::wstring FullPath(const wchar_t* drive) {
  // Asked in two steps as in CurrentDirectory. A drive without a working directory of its own
  // answers with its root, so "Q:\" becomes "Q:".
  std::wstring full(::GetFullPathNameW(drive, 0, nullptr, nullptr), L'\0');
  full.resize(::GetFullPathNameW(drive, static_cast<DWORD>(full.size()), full.data(), nullptr));
  if (full.back() == L'\\') full.pop_back();
  return full;
}

TEST(WindowsSystemPath, IsAbsoluteCleanAndVerbatim) {
  struct Case {
    const char* path;
    std::wstring expected;
  };
  const std::wstring current = CurrentDirectory();
  // A path such as "\rooted" names no drive and takes that of the current directory, its first two
  // characters.
  const std::wstring drive = current.substr(0, 2);
  // The WTF-8 form of a lone surrogate reaches the system as that one unit.
  const std::wstring loneSurrogate = std::wstring(L"\\\\?\\C:\\a") + wchar_t(0xD800) + L"b";
  // The system does not parse a verbatim path any further, so "..", forward slashes and relative
  // forms must be resolved before the prefix goes on: "C:\a\..\b" has to become "\\?\C:\b".
  // Trailing dots and spaces and names like "nul" must survive that step, since in this form they
  // are ordinary names.
  for (const Case& c :
       {Case{"C:\\a\\..\\b", L"\\\\?\\C:\\b"}, Case{"C:/a/b/", L"\\\\?\\C:\\a\\b"}, Case{"C:\\", L"\\\\?\\C:\\"},
        Case{"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"}, Case{"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
        Case{"C:\\x\\foo.", L"\\\\?\\C:\\x\\foo."}, Case{"C:\\x\\nul", L"\\\\?\\C:\\x\\nul"},
        Case{"C:\\a\xED\xA0\x80"
             "b",
             loneSurrogate},
        Case{"relative\\x", L"\\\\?\\" + current + L"\\relative\\x"},
        Case{"relative\\foo. ", L"\\\\?\\" + current + L"\\relative\\foo. "},
        Case{"CON.txt", L"\\\\?\\" + current + L"\\CON.txt"},
        Case{"\\rooted\\nul", L"\\\\?\\" + drive + L"\\rooted\\nul"},
        Case{"Q:foo.", L"\\\\?\\" + FullPath(L"Q:") + L"\\foo."}}) {
    auto converted = platform::windows::SystemPath("stat", c.path);
    ASSERT_TRUE(converted.ok()) << c.path;
    EXPECT_EQ(converted.value(), c.expected) << c.path;
  }
  // An empty path counts as a missing file, whereas a malformed one below is an error of its own.
  auto empty = platform::windows::SystemPath("stat", "");
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(empty.error().IsNotFound());
  // The byte 0xFF occurs in no valid UTF-8 text. The message must still show the path with its
  // bytes as given.
  auto notUtf8 = platform::windows::SystemPath("stat", "C:\\\xff");
  ASSERT_FALSE(notUtf8.ok());
  EXPECT_FALSE(notUtf8.error().IsNotFound());
  EXPECT_EQ(notUtf8.error().Message().rfind("stat C:\\\xff: ", 0), 0u);
}

// Files made and looked for without the platform layer, by verbatim names
// that the system takes as written.
std::wstring Verbatim(const std::string& path) { return L"\\\\?\\" + ToWide(path).value(); }

// CREATE_NEW fails if the name already exists, so a "foo." that was silently turned into an
// existing "foo" could not pass for a new file.
bool CreateRawFile(const std::wstring& path, std::string_view contents) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A write that stores fewer bytes than asked counts as a failure, because the tests tell files
  // apart by their sizes.
  const bool complete = ::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                        written == contents.size();
  ::CloseHandle(file);
  return complete;
}

bool RawExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Pairs a name with its size so that a whole listing is compared at once; a swapped size then
// fails just as a missing name does.
struct NamedSize {
  std::string name;
  std::int64_t size;
  bool operator==(const NamedSize&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NamedSize. The quotes around the name make trailing spaces visible in a failure.
void PrintTo(const NamedSize& entry, std::ostream* out) {
  *out << testing::PrintToString(entry.name) << " (" << entry.size << " bytes)";
}

// What the scanner's and the analyzer's listings say of `directory`, and what
// a status query says of each entry they list.
void ExpectListedAndMeasured(const std::string& directory, const std::vector<NamedSize>& expected) {
  // The expected entries must be given in byte order of their names, since both listings are
  // compared with them element by element.
  auto opened = platform::OpenedDirectory::Open(directory);
  ASSERT_TRUE(opened.ok()) << opened.error().Message();
  auto listing = opened.value().List();
  ASSERT_TRUE(listing.ok()) << listing.error().Message();
  std::vector<NamedSize> listed;
  // Copied without sorting, so the order in which List returns its entries is part of the check.
  for (const auto& entry : listing.value()) listed.push_back({entry.name, entry.size});
  EXPECT_EQ(listed, expected);

  platform::DirectoryWalker walker(directory);
  ASSERT_FALSE(walker.EnterRoot());
  platform::DirectoryListing walked;
  ASSERT_FALSE(walker.List(walked));
  std::vector<NamedSize> walkedEntries;
  for (const auto& entry : walked.Entries()) walkedEntries.push_back({std::string(walked.Name(entry)), entry.size});
  // The walker's order is not under test, so its entries are sorted here before the comparison.
  std::sort(walkedEntries.begin(), walkedEntries.end(),
            [](const NamedSize& a, const NamedSize& b) { return a.name < b.name; });
  EXPECT_EQ(walkedEntries, expected);

  // Each entry is asked for again by its full path, which catches a name that is listed correctly
  // but leads to another file when joined and opened.
  for (const NamedSize& entry : expected) {
    const std::string path = platform::JoinPath(directory, entry.name);
    auto status = platform::GetFileStatus(path);
    ASSERT_TRUE(status.ok()) << status.error().Message();
    EXPECT_EQ(status.value().size, entry.size) << path;
    auto type = platform::GetEntryType(path);
    ASSERT_TRUE(type.ok()) << type.error().Message();
    EXPECT_EQ(type.value(), EntryType::File) << path;
  }
}

// The system's own path handling drops trailing dots and spaces, so that
// "foo." would be measured and removed as "foo".
TEST(WindowsNames, TrailingDotsAndSpacesNameTheirOwnFiles) {
  testsupport::TempDir dir;
  ASSERT_TRUE(CreateRawFile(Verbatim(dir / "foo"), "12345"));
  ASSERT_TRUE(CreateRawFile(Verbatim(dir / "foo."), "12"));
  ASSERT_TRUE(CreateRawFile(Verbatim(dir / "foo "), "123"));
  ASSERT_TRUE(CreateRawFile(Verbatim(dir / "foo. ."), "1234"));
  // A space sorts before a dot, hence "foo " before "foo.". The four sizes differ, so measuring a
  // neighbour by mistake would show.
  ExpectListedAndMeasured(dir.path(), {{"foo", 5}, {"foo ", 3}, {"foo.", 2}, {"foo. .", 4}});

  auto directory = platform::OpenedDirectory::Open(dir.path());
  ASSERT_TRUE(directory.ok()) << directory.error().Message();
  EXPECT_FALSE(directory.value().Remove("foo."));
  EXPECT_FALSE(platform::RemoveEntry(dir / "foo "));
  EXPECT_FALSE(platform::RemoveEntry(dir / "foo. ."));
  EXPECT_FALSE(RawExists(Verbatim(dir / "foo.")));
  EXPECT_FALSE(RawExists(Verbatim(dir / "foo ")));
  EXPECT_FALSE(RawExists(Verbatim(dir / "foo. .")));
  // This is the file that a removal with trimmed names would have hit, so its survival matters as
  // much as the absence of the others.
  EXPECT_TRUE(RawExists(Verbatim(dir / "foo")));
}

// The system's own path handling turns these names into devices wherever
// they stand, so that such a file could never be removed.
TEST(WindowsNames, DeviceNamesAreOrdinaryFilesInAFolder) {
  testsupport::TempDir dir;
  // The raw call decides whether the file system can hold such a name at all; if not, the test is
  // skipped and not failed.
  if (!CreateRawFile(Verbatim(dir / "nul"), "1")) {
    GTEST_SKIP() << "this file system keeps no file named nul: " << platform::windows::SystemMessage(::GetLastError());
  }
  ASSERT_TRUE(RawExists(Verbatim(dir / "nul")));
  ASSERT_FALSE(platform::WriteWholeFile(dir / "CON.txt", "123"));
  ASSERT_FALSE(platform::WriteWholeFile(dir / "aux", "12"));
  // A write to the console device could also report success, so the file is looked for by its
  // verbatim name.
  EXPECT_TRUE(RawExists(Verbatim(dir / "CON.txt")));
  // Capitals sort before small letters in byte order, so "CON.txt" comes first.
  ExpectListedAndMeasured(dir.path(), {{"CON.txt", 3}, {"aux", 2}, {"nul", 1}});

  for (const char* name : {"nul", "CON.txt", "aux"}) {
    EXPECT_FALSE(platform::RemoveEntry(dir / name)) << name;
    EXPECT_FALSE(RawExists(Verbatim(dir / name))) << name;
  }
}

// NTFS keeps a name with an unpaired surrogate; a lossy conversion would
// show it as U+FFFD and so measure and remove a sibling really named so.
TEST(WindowsNames, ALoneSurrogateNameIsListedMeasuredAndRemovedAsItself) {
  testsupport::TempDir dir;
  // The surrogate is appended as a bare UTF-16 unit, so the file's real name does not depend on
  // the conversion being tested.
  const std::wstring loneWide = Verbatim(dir.path()) + L"\\a" + wchar_t(0xD800);
  if (!CreateRawFile(loneWide, "12")) {
    GTEST_SKIP() << "this file system keeps no name with a lone surrogate (Wine stores names as UTF-8): "
                 << platform::windows::SystemMessage(::GetLastError());
  }
  // The bits of 0xD800 split into 1101, 100000 and 000000, which gives the bytes ED, A0 and 80,
  // the usual three-byte pattern.
  const std::string lone = "a\xED\xA0\x80";      // its WTF-8 form
  const std::string replaced = "a\xEF\xBF\xBD";  // "a" and U+FFFD
  ASSERT_TRUE(CreateRawFile(Verbatim(dir / replaced), "12345"));
  ExpectListedAndMeasured(dir.path(), {{lone, 2}, {replaced, 5}});

  EXPECT_FALSE(platform::RemoveEntry(dir / lone));
  EXPECT_FALSE(RawExists(loneWide));
  // A lossy conversion would have turned the removal above into one of this file.
  EXPECT_TRUE(RawExists(Verbatim(dir / replaced)));
}

TEST(WindowsPath, JoiningFollowsTheWindowsRules) {
  EXPECT_EQ(platform::JoinPath("C:\\Windows", "Temp"), "C:\\Windows\\Temp");
  EXPECT_EQ(platform::JoinPath("C:/temp22/", "dummy_000.tmp"), "C:\\temp22\\dummy_000.tmp");
  EXPECT_EQ(platform::JoinPath("", "Prefetch"), "Prefetch");
  // There is nothing above a drive's root, so the ".." is dropped and does not climb past it.
  EXPECT_EQ(platform::CleanPath("C:\\..\\x"), "C:\\x");
  // A root already ends in a separator and gets no second one, while "C:/b" gains one. The prefix
  // "C:\b\" then cannot match a sibling such as "C:\bc".
  EXPECT_EQ(platform::ChildPrefix("C:\\"), "C:\\");
  EXPECT_EQ(platform::ChildPrefix("C:/b"), "C:\\b\\");
}

TEST(WindowsDirectoryWalker, FollowsALinkOnlyAsTheRoot) {
  testsupport::TempDir dir;
  dir.WriteFile("target/inside/file.bin", "123");
  dir.MakeDirectory("root");
  // Both links lead to the same target; they differ only in whether the walker meets the link
  // below its root or is given it as the root.
  testsupport::DirectoryLink below(dir / "root/link", dir / "target");
  testsupport::DirectoryLink asRoot(dir / "rootlink", dir / "target");
  ASSERT_EQ(below.failure(), "");
  ASSERT_EQ(asRoot.failure(), "");

  platform::DirectoryWalker walker(dir / "root");
  ASSERT_FALSE(walker.EnterRoot());
  platform::DirectoryListing listing;
  ASSERT_FALSE(walker.List(listing));
  ASSERT_EQ(listing.Entries().size(), 1u);
  EXPECT_EQ(listing.Name(listing.Entries()[0]), "link");
  EXPECT_EQ(listing.Entries()[0].type, EntryType::Link);
  // Wine opens a host link as its target, so only Windows refuses it here; the
  // check through the handle is tested with Windows' answers (WindowsSubdirectoryOpen).
  if (!testsupport::RunningUnderWine()) {
    EXPECT_TRUE(walker.Enter("link"));
    // A refused Enter leaves the walker where it was, with only the root entered.
    EXPECT_EQ(walker.Depth(), 1u);
  }

  platform::DirectoryWalker throughLink(dir / "rootlink");
  ASSERT_FALSE(throughLink.EnterRoot());
  ASSERT_FALSE(throughLink.Enter("inside"));
  // The listing is the one already used above. Finding a single entry shows that List replaces the
  // earlier contents and does not add to them.
  ASSERT_FALSE(throughLink.List(listing));
  ASSERT_EQ(listing.Entries().size(), 1u);
  EXPECT_EQ(listing.Name(listing.Entries()[0]), "file.bin");
  EXPECT_EQ(listing.Entries()[0].size, 3);
}

TEST(WindowsLocalTime, OffsetNowAgreesWithTheSystemsLocalFileTime) {
  FILETIME utc, local;
  ::GetSystemTimeAsFileTime(&utc);
  // This conversion applies the time zone and daylight saving in force now, whatever the date
  // converted, which is what an offset for the present moment needs.
  ASSERT_TRUE(::FileTimeToLocalFileTime(&utc, &local));
  auto steps = [](const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
  };
  // File times count steps of 100 nanoseconds, ten million to the second. Two hours east of UTC
  // the difference is 72,000,000,000 steps, or 7200 seconds; west of UTC it is negative, hence the
  // signed type.
  const std::chrono::seconds expected((steps(local) - steps(utc)) / 10'000'000);
  EXPECT_EQ(platform::LocalUtcOffset(std::chrono::system_clock::now()), expected);
}

}  // namespace
