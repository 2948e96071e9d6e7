#pragma once

#include "TableRecords.h"

#include "jdf/MIME.h"

#include <string>
#include <vector>

// The content reference ("cid:..." from the Content-ID, else from the part
// number) and the file name (the Content-Disposition's filename, else the
// reference with an extension) of part number index of a package. A quoted
// file name loses its quotes and backslash escapes.
void ContentReferenceOfPart(JDF::MIMEBasicPart* part, JDF::WString& contentID, JDF::WString& fileName, int index);

// One CONTENT record per content part of the package (parts 2 and later,
// each with its cache file, in part order), without queue entry and content
// ids. False, with the reason in failure, for a part without its cache file.
bool MimeContentRecords(JDF::MIMEMultiPart& body, const std::vector<std::wstring>& cachedFiles,
                        std::vector<ContentTableRecord>& records, std::wstring& failure);
