#pragma once

#include <string>
#include <vector>

namespace gui {

// The folders analysed with "Folder…", kept in the user's settings so that
// they stay in the drive list across starts, in the order they were first chosen.
std::vector<std::string> keptFolders();
void keepFolder(const std::string& folder);
void forgetFolder(const std::string& folder);

}  // namespace gui
