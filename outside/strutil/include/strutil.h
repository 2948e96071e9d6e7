#pragma once

#include <cstddef>

// Case-insensitive comparison of two NUL-terminated texts (ASCII letters).
int stricmp(const char* left, const char* right);

// Writes value in radix 2..36 into buffer, which holds ITOA_BUFFER_SIZE
// characters (enough for any int in any radix, with sign and NUL). A radix
// outside 2..36 writes an empty text. Negative values carry a minus sign in
// radix 10 and are written as their 32-bit two's complement otherwise.
constexpr size_t ITOA_BUFFER_SIZE = 34;
char* itoa(int value, char* buffer, int radix);
wchar_t* _itow(int value, wchar_t* buffer, int radix);
