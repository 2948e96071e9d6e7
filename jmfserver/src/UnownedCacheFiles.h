#pragma once

#include <string>
#include <vector>

class Logger;

// The cache files of MIME packages that no stored entry owns (no CONTENT
// row names them) are removed. A file whose owner cannot be read (the job
// database is away) is kept and checked again with the files of a later
// package, so packages refused during an outage do not stay on the cache
// disk; the files of a package stored before the database went away stay.
namespace UnownedCacheFiles
{
void Remove(const std::vector<std::wstring>& fileNames, Logger* logger);
}
