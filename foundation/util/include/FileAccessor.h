/*
 * Declares a wrapper that moves whole texts through a C stream. Open has to succeed first: until
 * then the read and write calls return false and GetFilePtr gives null. The destructor closes the
 * stream.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Owns one C file stream opened from a path and an fopen mode.
class CFileAccessor
{
public:
    CFileAccessor(const std::string& path, const std::string& mode);
    CFileAccessor(const std::wstring& path, const std::wstring& mode);
    ~CFileAccessor();
    CFileAccessor(const CFileAccessor&) = delete;
    CFileAccessor& operator=(const CFileAccessor&) = delete;

    bool Open();
    FILE* GetFilePtr() const { return m_stream; }

    bool ReadContents(std::string& contents);
    bool WriteContents(std::string& text);
    bool WriteContents(std::vector<std::string>& texts);

private:
    FILE* m_stream = nullptr;
    std::string m_path;
    std::string m_mode;
};
