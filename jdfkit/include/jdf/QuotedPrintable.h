#pragma once

#include <string>

namespace JDF
{

class InputStream;
class OutputStream;

// Quoted-printable of MIME bodies (RFC 2045): "=XX" is the byte XX (hex
// digits in either case), an "=" that ends a line (blanks may follow it)
// joins the line to the next, and blanks that end a line are padding and
// dropped. Line breaks stay as they came; an "=" that starts neither stays
// as it is.
class QPDecoder
{
public:
    void decodeBuffer(InputStream& in, OutputStream& out);
    std::string decodeBuffer(const std::string& text);
};

} // namespace JDF
