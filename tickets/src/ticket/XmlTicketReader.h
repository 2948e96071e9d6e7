#pragma once

// Reads the values of an XML ticket file. The reader never rejects a
// document: a damaged one gives the values of whatever the lenient parse
// produced, and the result only says whether the parse was clean.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

enum XMLTICKET_TYPE
{
    XT_INT,
    XT_DOUBLE,
    XT_STRING,
    XT_BINSTR,
    XT_INT64,
    XT_UINT64
};

// One value as read: the member named by type holds it.
struct XMLTICKET_VALUE
{
    XMLTICKET_TYPE type = XT_INT;
    int i = 0;
    double d = 0.0;
    long long i64 = 0;
    unsigned long long u64 = 0;
    std::string text; // decoded string or bytes
};

struct XMLTICKET_READ_RESULT
{
    bool clean = true;     // the parse met no error
    std::string error;     // what the parser met, when not clean
    size_t errorOffset = 0;
};

// Called once per value in document order with its whole key.
using XMLTICKET_SINK = std::function<void(const std::string& key, const XMLTICKET_VALUE& value)>;

// Parses size bytes of data and reports every value.
XMLTICKET_READ_RESULT ReadXmlTicket(const char* data, size_t size, const XMLTICKET_SINK& sink);

// Character data as the reader sees it: blanks (bytes 0x01..0x20 and
// 0x80..0xFF) trimmed at both ends and each run inside made one blank.
std::string NormalizeXmlText(std::string_view raw);
// The same into out.
void NormalizeXmlText(std::string_view raw, std::string& out);

// Conversions of value texts, as a C++ stream extracts them into a
// variable preset to zero; "double" reads "1.#QNAN" as NaN.
int XmlTextToInt(const std::string& text);
long long XmlTextToInt64(const std::string& text);
unsigned long long XmlTextToUInt64(const std::string& text);
double XmlTextToDouble(const std::string& text);
