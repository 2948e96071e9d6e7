#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

class IContentDataProvider;
class Logger;

// The cache files of MIME packages that no stored entry owns (no CONTENT
// row names them) are removed. A package's own files are looked up by the
// whole path its rows name them by. A file whose owner cannot be read (the
// job database is away) is kept and checked again with the files of a
// later package, then also against rows that name it from another form of
// the folder's path. At a start the files earlier runs left in the cache
// folder are checked the same way, so files whose check a stop cut short
// do not stay. Safe from any thread.
class CUnownedCacheFiles
{
public:
    // Over those rows; null: the job database's, looked up at each use.
    CUnownedCacheFiles(IContentDataProvider* contents, Logger* logger);

    // The connector's own, over the job database.
    static CUnownedCacheFiles& Process();

    // Removes those of the package's files that no row names; then, while
    // the job database answers, checks the files kept earlier.
    void RemovePackageFiles(const std::vector<std::wstring>& files);
    // Checks the cache files found in the folder (regular files named as
    // the decoder names them; subfolders, links and other files are left
    // alone), to be called while no package is being received. A root
    // folder or one that cannot be read is left alone.
    void RemoveLeftInFolder(const std::wstring& folder);

private:
    // Null when there are none.
    IContentDataProvider* Contents() const;
    // Checks the files kept earlier, counting those removed; true when
    // their owners were read.
    bool CheckKept(size_t& removed);
    void Keep(const std::set<std::wstring>& files);
    // Whether the file was removed.
    bool Unlink(const std::wstring& file);

    IContentDataProvider* m_contents;
    Logger* m_logger;
    mutable std::mutex m_mutex;
    std::set<std::wstring> m_kept;
};
