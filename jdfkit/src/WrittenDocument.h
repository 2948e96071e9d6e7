#pragma once

#include "DocumentData.h"

#include <functional>
#include <string>
#include <string_view>

namespace JDF
{

// The tree as a document writes it, marks where written children stand;
// false when it could not be written.
bool WriteTree(const DocumentData& data, std::string& text);

// The tree with the text of its written children in place of their marks,
// handed on in pieces.
bool WriteWithWrittenNodes(const DocumentData& data, const std::function<bool(std::string_view)>& write);

} // namespace JDF
