#pragma once

// How values become the texts of job properties.

#include <boost/lexical_cast.hpp>
#include <wx/string.h>

#include <string>

// A double in the general format with 17 significant digits ("36",
// "0.10000000000000001").
inline std::string PropertyNumber(double value)
{
    return boost::lexical_cast<std::string>(value);
}

// A file name as the C library's character conversion narrows it; the
// UTF-8 bytes when that conversion cannot (a non-ASCII name in the C
// locale), so the job server never receives an empty path.
inline std::string PropertyPath(const wxString& path)
{
    const std::string narrow = path.ToStdString();
    return narrow.empty() && !path.empty() ? std::string(path.utf8_str()) : narrow;
}
