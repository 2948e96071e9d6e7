#pragma once

// Texts of the XML ticket file: the string escapes and the number form of
// doubles.

#include <cstddef>
#include <ostream>
#include <string>

// A class of bytes: one flag per byte value.
class MY_CTYPE
{
public:
    MY_CTYPE();
    // Marks the bytes from .. to-1.
    void set(unsigned from, unsigned to);
    // Marks each byte of a NUL-terminated string.
    void set(const char* chars);
    bool operator()(char c) const { return flags[static_cast<unsigned char>(c)]; }

private:
    bool flags[256];
};

// The bytes that EncodeString writes as a hex escape: control bytes, 0x7F,
// bytes above 0x7F, backslash, '<' and '>'.
class NEEDS_HEX : public MY_CTYPE
{
public:
    NEEDS_HEX();
};

extern const char HEXDIGITS[17];
extern const char HEXVALUES[23];
extern const char sDIR_SEPARATOR[];
extern const char cDIR_SEPARATOR;
extern const wchar_t wsDIR_SEPARATOR[];

inline char EncodeHex(unsigned n) { return HEXDIGITS[n & 15]; }
// Only for the sixteen upper-case hex digits.
inline int DecodeHex(char c) { return HEXVALUES[c - '0']; }
inline bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Escapes s so that it survives the XML layer and the reader's white-space
// rules: only bytes 0x20..0x7E, never '<' or '>', never two blanks in a row,
// never a blank at either end.
std::string EncodeString(const std::string& s);
void AppendEncodedString(std::string& out, const char* s, size_t size);
// Inverse of EncodeString; a text of one backslash is the empty string.
std::string DecodeString(const std::string& s);
// The same into out.
void DecodeString(const std::string& s, std::string& out);

// A double on its way to a ticket file: exponents 0..exp are written without
// exponent, others as an engineering exponent of at least three digits.
struct BestDouble
{
    BestDouble(double v, int e) : val(v), exp(e) {}
    double val;
    int exp;
};

std::ostream& operator<<(std::ostream& os, const BestDouble& bd);
void AppendBestDouble(std::string& out, double val, int exp);
