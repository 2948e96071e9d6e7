#pragma once

#include "jdf/MIME.h"

#include <string>
#include <utility>
#include <vector>

namespace JDF
{

// The text with its ASCII letters in lower case.
std::string Lower(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string TrimBlanks(const std::string& text);
// The value of the first header of that name, or nullptr.
const std::string* FindHeader(const std::vector<MIMEHeader>& headers, const std::string& name);

// A Content-Type value: type and subtype in lower case, parameters with
// their values unquoted.
struct ContentTypeValue
{
    std::string type;
    std::string subtype;
    std::vector<std::pair<std::string, std::string>> params;

    std::string Param(const std::string& name) const;
};
ContentTypeValue ParseContentType(const std::string& value);

int EncodingFromText(const std::string& text);
const char* EncodingText(int encoding);

// Header values go out on one line: line breaks become blanks.
std::string OneLine(const std::string& value);

} // namespace JDF
