#pragma once

#include <string>

// The text of the exception being handled; call only inside a catch block.
// Knows the library's exceptions and the plain texts that the buffer rings
// and streams throw.
std::wstring CurrentExceptionText();
