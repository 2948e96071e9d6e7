#pragma once

#include <map>
#include <set>
#include <string>

// The names of a job's files in its job folder: every URL has a file of
// its own, and no name is given twice or given while a file or a content
// row of the job has it.
class CLocalFileNames
{
public:
    // Forgets every name; folder: the job folder, ending in "/".
    void Start(const std::wstring& folder);
    // A path a content row names is taken; when it lies in the job folder
    // it stays the file of url (when url has none yet).
    void Claim(const std::wstring& path, const std::wstring& url);
    // The file given to url; empty when none.
    std::wstring PathOf(const std::wstring& url) const;
    // Gives the path to url; the path is taken from now on.
    void Give(const std::wstring& url, const std::wstring& path);
    // The first of folder/stem.ext and folder/stem[n].ext (n = 1, 2, ...)
    // that is not taken, stem and extension those of the file name's safe
    // base name split at its last "."; each space, "?", "*", "&", "$" and
    // double quote becomes "_", an empty stem becomes "file", and a long
    // stem is cut so that the name fits a file system's names.
    std::wstring FreeName(const std::wstring& folder, const std::wstring& fileName) const;
    // Whether the path names a file directly inside the job folder.
    bool Holds(const std::wstring& path) const;

private:
    bool Taken(const std::wstring& path) const;

    std::wstring m_folder;
    std::map<std::wstring, std::wstring> m_pathOfUrl;
    std::set<std::wstring> m_taken;
};
