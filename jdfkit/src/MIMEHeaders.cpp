#include "MIMEHeaders.h"

#include <algorithm>
#include <cctype>

namespace JDF
{

namespace
{

// Splits at ';' outside quotes.
std::vector<std::string> SplitParameters(const std::string& value)
{
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size())
        {
            pieces.back() += value.substr(i, 2);
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

std::string Unquote(const std::string& text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text;
    std::string value;
    for (size_t i = 1; i + 1 < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 2 < text.size())
            ++i;
        value += text[i];
    }
    return value;
}

const char* const kEncodings[] = {"base64", "quoted-printable", "binary", "7bit", "8bit"};

} // namespace

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                  return std::tolower(x) == std::tolower(y);
              });
}

std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

const std::string* FindHeader(const std::vector<MIMEHeader>& headers, const std::string& name)
{
    for (const MIMEHeader& header : headers)
    {
        if (EqualsNoCase(header.first, name))
            return &header.second;
    }
    return nullptr;
}

std::string ContentTypeValue::Param(const std::string& name) const
{
    for (const auto& [key, value] : params)
    {
        if (EqualsNoCase(key, name))
            return value;
    }
    return std::string();
}

ContentTypeValue ParseContentType(const std::string& value)
{
    ContentTypeValue result;
    const std::vector<std::string> pieces = SplitParameters(value);
    const std::string media = Lower(TrimBlanks(pieces.front()));
    const size_t slash = media.find('/');
    result.type = TrimBlanks(media.substr(0, slash));
    result.subtype = slash == std::string::npos ? std::string() : TrimBlanks(media.substr(slash + 1));
    for (size_t i = 1; i < pieces.size(); ++i)
    {
        const size_t equals = pieces[i].find('=');
        if (equals == std::string::npos)
            continue;
        result.params.emplace_back(TrimBlanks(pieces[i].substr(0, equals)),
                                   Unquote(TrimBlanks(pieces[i].substr(equals + 1))));
    }
    return result;
}

int EncodingFromText(const std::string& text)
{
    const std::string trimmed = TrimBlanks(text);
    for (int i = 0; i < static_cast<int>(sizeof kEncodings / sizeof kEncodings[0]); ++i)
    {
        if (EqualsNoCase(trimmed, kEncodings[i]))
            return i;
    }
    return MIMEBodyPart::UNINITIALIZED;
}

const char* EncodingText(int encoding)
{
    return encoding >= 0 && encoding < static_cast<int>(sizeof kEncodings / sizeof kEncodings[0])
               ? kEncodings[encoding]
               : nullptr;
}

std::string OneLine(const std::string& value)
{
    std::string line = value;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

} // namespace JDF
