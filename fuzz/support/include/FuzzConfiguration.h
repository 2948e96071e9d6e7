#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fuzzsupport
{

// Opens the process-wide configuration on a new "configuration.xml" in
// the work folder holding these integer and text settings ("Section/Key").
// Stops the process when the store cannot be opened.
void OpenConfiguration(const std::vector<std::pair<std::string, int>>& numbers,
                       const std::vector<std::pair<std::string, std::string>>& texts = {});

} // namespace fuzzsupport
