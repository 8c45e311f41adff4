// Tree removal on Windows. Under Wine a Windows program must never delete a
// link (that acts on its target there), so links are left to the POSIX
// tests and to the entry rules' own tests; a mounted folder is tried only
// where Wine keeps it as a reparse point of its own.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SystemText.h"
#include "TempDir.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/RemoveTree.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Unicode.h"

namespace {

using platform::windows::ToWide;

void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(::SetFileAttributesW(ToWide(path).value().c_str(), attributes)) << path;
}

bool Exists(const std::string& path) { return platform::GetFileStatus(path).ok(); }

// Ends the test program at once: for a probe, before a directory that must
// never be opened is opened.
void Stop(const std::string& directory) {
  std::fprintf(stderr, "about to open %s\n", directory.c_str());
  ::ExitProcess(3);
}

// The volume that holds `path`, as "\\?\Volume{...}\"; empty when unknown.
std::wstring VolumeOf(const std::string& path) {
  wchar_t root[MAX_PATH];
  wchar_t volume[MAX_PATH];
  if (!::GetVolumePathNameW(ToWide(path).value().c_str(), root, MAX_PATH) ||
      !::GetVolumeNameForVolumeMountPointW(root, volume, MAX_PATH)) {
    return {};
  }
  return volume;
}

// The data of a mount-point reparse point, as FSCTL_SET_REPARSE_POINT takes
// it (the driver kit's REPARSE_DATA_BUFFER, which programs do not get).
struct MountPointData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  WCHAR names[1];
};

// Mounts the volume that holds the empty directory `folder` on it, the way
// Windows stores a mounted folder: a mount-point reparse point whose target
// is the volume's GUID path. Empty when done, else why not.
std::string MountOwnVolumeAt(const std::string& folder) {
  const std::wstring volume = VolumeOf(folder);
  if (volume.size() < 4) return "no volume name: " + platform::windows::SystemMessage(::GetLastError());
  const std::wstring target = L"\\??\\" + volume.substr(4);  // "\\?\" in the form the system stores
  const std::size_t header = offsetof(MountPointData, names);
  std::vector<char> buffer(header + (target.size() + 2) * sizeof(WCHAR));  // target, NUL, empty print name
  auto* data = reinterpret_cast<MountPointData*>(buffer.data());
  data->tag = IO_REPARSE_TAG_MOUNT_POINT;
  data->dataLength = static_cast<WORD>(buffer.size() - offsetof(MountPointData, substituteOffset));
  data->substituteLength = static_cast<WORD>(target.size() * sizeof(WCHAR));
  data->printOffset = static_cast<WORD>(data->substituteLength + sizeof(WCHAR));
  std::memcpy(data->names, target.data(), data->substituteLength);

  HANDLE handle = ::CreateFileW(ToWide(folder).value().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return "cannot open " + folder + ": " + platform::windows::SystemMessage(::GetLastError());
  }
  DWORD size = 0;
  std::string failure;
  if (!::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data, static_cast<DWORD>(buffer.size()), nullptr, 0, &size,
                         nullptr)) {
    failure = "FSCTL_SET_REPARSE_POINT: " + platform::windows::SystemMessage(::GetLastError());
  } else {
    // Only a reparse point the system keeps as such is safe to remove here:
    // read it back as itself.
    std::vector<char> readBack(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    if (!::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, readBack.data(),
                           static_cast<DWORD>(readBack.size()), &size, nullptr) ||
        reinterpret_cast<const MountPointData*>(readBack.data())->tag != IO_REPARSE_TAG_MOUNT_POINT) {
      failure = "the mounted folder does not read back as one";
    }
  }
  ::CloseHandle(handle);
  return failure;
}

TEST(WindowsRemoveTree, RemovesReadOnlyFilesAndDirectoriesInNameOrder) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/b/read-only.txt", "b");
  dir.WriteFile("tree/a/inner/c.txt", "c");
  dir.WriteFile("tree/z.txt", "z");
  SetAttributes(dir / "tree/b/read-only.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(dir / "tree/a/inner", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
  SetAttributes(dir / "tree/a", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);

  std::vector<std::string> opened;
  auto error = platform::RemoveTree(dir / "tree", [&](const std::string& path) { opened.push_back(path); });
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_EQ(opened, (std::vector<std::string>{dir / "tree", dir / "tree/a", dir / "tree/a/inner", dir / "tree/b"}));
}

TEST(WindowsRemoveTree, MissingPathsCountAsRemovedAndAFileMayBeTheRoot) {
  testsupport::TempDir dir;
  for (const std::string& path : {dir / "missing", dir / "missing/parent/too", std::string()}) {
    auto error = platform::RemoveTree(path);
    EXPECT_FALSE(error) << "'" << path << "': " << error->Message();
  }
  dir.WriteFile("file.txt", "x");
  SetAttributes(dir / "file.txt", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(platform::RemoveTree(dir / "file.txt"));
  EXPECT_FALSE(Exists(dir / "file.txt"));
}

// The system's own path handling would take "tree." for "tree" and "nul" for
// a device: every name goes to the system as written.
TEST(WindowsRemoveTree, RemovesATreeNamedWithATrailingDotAndLeavesItsNamesake) {
  testsupport::TempDir dir;
  const std::wstring verbatim = L"\\\\?\\" + ToWide(dir.path()).value();
  for (const wchar_t* folder : {L"\\tree", L"\\tree.", L"\\tree.\\inner "}) {
    ASSERT_TRUE(::CreateDirectoryW((verbatim + folder).c_str(), nullptr))
        << platform::windows::SystemMessage(::GetLastError());
  }
  for (const wchar_t* file : {L"\\tree\\keep.txt", L"\\tree.\\inner \\x.", L"\\tree.\\nul"}) {
    HANDLE handle = ::CreateFileW((verbatim + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << platform::windows::SystemMessage(::GetLastError());
    ::CloseHandle(handle);
  }

  std::vector<std::string> opened;
  auto error = platform::RemoveTree(dir / "tree.", [&](const std::string& path) { opened.push_back(path); });
  EXPECT_FALSE(error) << error->Message();
  EXPECT_EQ(opened, (std::vector<std::string>{dir / "tree.", dir / "tree./inner "}));
  EXPECT_EQ(::GetFileAttributesW((verbatim + L"\\tree.").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(::GetFileAttributesW((verbatim + L"\\tree\\keep.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsRemoveTree, GoesOnPastAFileInUseAndReportsItFirst) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/a-busy/inside.txt", "x");
  dir.WriteFile("tree/b/file.txt", "x");
  dir.WriteFile("tree/c.txt", "x");
  // Open without delete sharing: nobody can remove it meanwhile.
  HANDLE busy = ::CreateFileW(ToWide(dir / "tree/a-busy/inside.txt").value().c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  // The directory stays, and stays read-only (where the system keeps that
  // attribute on a directory: Wine does not).
  SetAttributes(dir / "tree/a-busy", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
  auto readOnly = [&] {
    return (::GetFileAttributesW(ToWide(dir / "tree/a-busy").value().c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
  };
  const bool keptReadOnly = readOnly();
  auto error = platform::RemoveTree(dir / "tree");
  ::CloseHandle(busy);
  EXPECT_EQ(readOnly(), keptReadOnly);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "remove " + (dir / "tree/a-busy/inside.txt") + ": " +
                                  platform::windows::SystemMessage(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Exists(dir / "tree/a-busy/inside.txt"));
  EXPECT_FALSE(Exists(dir / "tree/b"));
  EXPECT_FALSE(Exists(dir / "tree/c.txt"));
}

// Whether the file system deletes with POSIX semantics (Windows 10 1809 and
// later, NTFS); elsewhere (FAT, exFAT, Wine) the removal takes the old class.
bool TakesPosixDeletion(const testsupport::TempDir& dir) {
  dir.WriteFile("probe.txt", "x");
  HANDLE probe = ::CreateFileW(ToWide(dir / "probe.txt").value().c_str(), DELETE, FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0x1 | 0x2;  // FILE_DISPOSITION_FLAG_DELETE, _POSIX_SEMANTICS
  const bool taken =
      ::SetFileInformationByHandle(probe, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &flags, sizeof(flags));
  ::CloseHandle(probe);
  platform::RemoveTree(dir / "probe.txt");
  return taken;
}

// A scanner or indexer holding a file with delete sharing: with POSIX
// semantics its name goes at once and so does its folder. The old class
// leaves the name until the holder lets go, so the folder stays (Windows
// reports it not empty after a few tries), and the file goes when let go.
TEST(WindowsRemoveTree, AFileHeldWithDeleteSharingKeepsItsFolderOnlyWithoutPosixDeletion) {
  testsupport::TempDir dir;
  const bool posix = TakesPosixDeletion(dir);
  std::printf("deletion with POSIX semantics: %s\n", posix ? "taken" : "refused, old class used");
  dir.WriteFile("tree/held.txt", "x");
  dir.WriteFile("tree/other.txt", "x");
  HANDLE held = ::CreateFileW(ToWide(dir / "tree/held.txt").value().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto error = platform::RemoveTree(dir / "tree");
  const bool treeRemained = Exists(dir / "tree");
  ::CloseHandle(held);
  EXPECT_FALSE(Exists(dir / "tree/other.txt"));
  EXPECT_FALSE(Exists(dir / "tree/held.txt"));
  if (posix) {
    EXPECT_FALSE(error) << error->Message();
    EXPECT_FALSE(treeRemained);
  } else {
    // Windows refuses to mark the folder; Wine marks it and then cannot
    // remove it as the handle closes, without a word.
    if (error) {
      EXPECT_EQ(error->Message(),
                "remove " + (dir / "tree") + ": " + platform::windows::SystemMessage(ERROR_DIR_NOT_EMPTY));
    }
    EXPECT_TRUE(treeRemained);
  }
}

TEST(WindowsRemoveTree, NeverChangesTheAttributesOfAFileThatOtherLinksName) {
  testsupport::TempDir dir;
  dir.WriteFile("outside/read-only.txt", "keep");
  dir.MakeDirectory("tree");
  ASSERT_TRUE(::CreateHardLinkW(ToWide(dir / "tree/hard-link.txt").value().c_str(),
                                ToWide(dir / "outside/read-only.txt").value().c_str(), nullptr));
  SetAttributes(dir / "outside/read-only.txt", FILE_ATTRIBUTE_READONLY);
  auto error = platform::RemoveTree(dir / "tree");
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_EQ(::GetFileAttributesW(ToWide(dir / "outside/read-only.txt").value().c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  SetAttributes(dir / "outside/read-only.txt", FILE_ATTRIBUTE_NORMAL);  // for the clean-up
}

TEST(WindowsRemoveTree, AMountedFolderGoesAsItselfAndItsVolumeStays) {
  testsupport::TempDir dir;
  dir.WriteFile("tree/a.txt", "a");
  dir.MakeDirectory("tree/mounted");
  dir.WriteFile("outside/keep.txt", "keep");
  // The volume holds this very directory: a removal that went in would reach it.
  if (std::string failure = MountOwnVolumeAt(dir / "tree/mounted"); !failure.empty()) {
    GTEST_SKIP() << "cannot make a mounted folder here: " << failure;
  }
  std::vector<std::string> opened;
  auto error = platform::RemoveTree(dir / "tree", [&](const std::string& path) {
    if (path != dir / "tree") Stop(path);
    opened.push_back(path);
  });
  EXPECT_FALSE(error) << error->Message();
  EXPECT_EQ(opened, std::vector<std::string>{dir / "tree"});
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_TRUE(Exists(dir / "outside/keep.txt"));
}

TEST(WindowsRemoveTree, RefusesAVolumeRootAndPathsThatNameNoEntry) {
  const std::string volume = platform::windows::ToUtf8(VolumeOf(platform::TempDirectory()));
  ASSERT_FALSE(volume.empty());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\", "C:\\"}, {"c:/", "c:\\"}, {"C:", "C:"}, {"\\", "\\"}, {"C:\\Windows\\..", "C:\\"}, {volume, volume}};
  for (const auto& [path, cleaned] : cases) {
    auto error = platform::RemoveTree(path, Stop);
    ASSERT_TRUE(error) << path;
    EXPECT_EQ(error->Message(), "remove " + cleaned + ": is the root of a volume, left in place");
  }
  for (const std::string path : {".", "..", "..\\.."}) {
    auto error = platform::RemoveTree(path, Stop);
    ASSERT_TRUE(error) << path;
    EXPECT_EQ(error->Message(), "remove " + path + ": names no entry of a directory, left in place");
  }
}

TEST(WindowsRemoveTree, DeepTreeBeyondTheOldPathLimit) {
  testsupport::TempDir dir;
  std::string deep = dir / "deep";
  for (int level = 0; deep.size() < 600; ++level) deep = platform::JoinPath(deep, "level-" + std::to_string(level));
  ASSERT_FALSE(platform::CreateDirectories(deep));
  ASSERT_FALSE(platform::WriteWholeFile(platform::JoinPath(deep, "file.txt"), "x"));
  auto error = platform::RemoveTree(dir / "deep");
  EXPECT_FALSE(error) << error->Message();
  EXPECT_FALSE(Exists(dir / "deep"));
}

}  // namespace
