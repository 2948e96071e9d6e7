#pragma once

#include <string>

// Creates the folder and its missing parents with the mode (existing
// folders keep theirs); true when the folder exists afterwards.
bool MakeFolderChain(const std::string& folder, unsigned mode);
