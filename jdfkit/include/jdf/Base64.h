#pragma once

#include <string>

namespace JDF
{

class InputStream;
class OutputStream;

// Base64 of MIME bodies. Decoding skips every character outside the
// alphabet (line breaks, blanks) and stops at padding.
class BASE64Decoder
{
public:
    void decodeBuffer(InputStream& in, OutputStream& out);
    std::string decodeBuffer(const std::string& text);
};

// Encoding writes lines of 76 characters ended by CRLF.
class BASE64Encoder
{
public:
    std::string encodeBuffer(const char* bytes, size_t size);
    std::string encodeBuffer(const std::string& bytes) { return encodeBuffer(bytes.data(), bytes.size()); }
};

} // namespace JDF
