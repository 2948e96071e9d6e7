#pragma once

// Narrow-string layer between a Windows code page and UTF-8. On this
// platform nothing is converted: the converters copy and the detectors say
// nothing needs converting. The byte replacement serves file names.

#include "ticket/TicketTypes.h"

#include <cstddef>
#include <string>

// Bounded copy that always ends in NUL; a null source copies "". A size of
// 0 writes nothing.
char* stracpy(char* dst, const char* src, size_t size);

namespace CharSets
{
enum DIRECTION
{
    WIN2UTF8 = 0,
    UTF82WIN = 1,
};

enum ALLOC_METHOD
{
    MALLOC = 0,
    NEW = 1,
};

// True when s holds at least one well-formed multi-byte UTF-8 sequence.
bool IsUtf8Coded(const char* s);
bool IsUtf8Coded(const std::string& s);

bool NeedsConversion(const char* s);
bool NeedsConversion(const std::string& s);
size_t RequiredBufferSize(const char* s);
size_t RequiredBufferSize(const std::string& s);

char* Win2Utf8(char* dst, const char* src, size_t size);
char* Utf82Win(char* dst, const char* src, size_t size);
std::string Win2Utf8(const std::string& s);
std::string Utf82Win(const std::string& s);

// A copy of src from malloc or new[] as asked; null for a null src or when
// memory runs out.
char* DuplicateAndConvert(const char* src, DIRECTION dir, ALLOC_METHOD how);

// Keeps an unconverted copy of a multi-parameter table.
class clCONVERT_SETMULTIPAR
{
public:
    clCONVERT_SETMULTIPAR(const SETMULTIPAR* table, DIRECTION dir);
    ~clCONVERT_SETMULTIPAR();
    clCONVERT_SETMULTIPAR(const clCONVERT_SETMULTIPAR&) = delete;
    clCONVERT_SETMULTIPAR& operator=(const clCONVERT_SETMULTIPAR&) = delete;

    SETMULTIPAR* Table() const { return m_copy; }

private:
    [[maybe_unused]] void* m_unused = nullptr;
    SETMULTIPAR* m_copy = nullptr;
};

namespace DBCS
{
void ReplaceAll(std::string& s, char from, char to);
size_t LastAsciiPos(const std::string& s);
} // namespace DBCS
} // namespace CharSets
