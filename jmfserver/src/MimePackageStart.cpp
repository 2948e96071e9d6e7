#include "MimePackageStart.h"

#include <algorithm>
#include <cctype>

namespace
{

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether text starts with "Name:" where Name is a header name.
bool StartsWithHeaderLine(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos)
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

} // namespace

std::string MimeHeadersToPrepend(const std::string& contentType, const std::string& bodyStart)
{
    if (StartsWithHeaderLine(bodyStart))
        return std::string();
    if (Lower(contentType).find("boundary=") == std::string::npos)
        return std::string();
    return "Content-Type: " + contentType + "\r\n\r\n";
}
