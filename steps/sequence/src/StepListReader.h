#pragma once

#include <string>
#include <vector>

class Logger;

// Reads a step list file: every attribute value of every "Module" element,
// in document and attribute order, as UTF-8 text. No DTD or external entity
// is loaded. Failures are printed and logged; names read before a failure
// stay in `names`.
void ReadStepList(const std::string& path, std::vector<std::string>& names, Logger& logger);
