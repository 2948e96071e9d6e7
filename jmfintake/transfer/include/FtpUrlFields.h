#pragma once

#include "TransferUrl.h"

#include <string>

// The parts of an FTP URL that an FTP transfer works with. A part the URL
// does not name keeps its value (the port starts as "21").
class CFtpUrlFields
{
public:
    const std::wstring& FileName() const { return m_strFileName; }
    const std::wstring& Host() const { return m_strHost; }
    const std::wstring& Port() const { return m_strPort; }
    const std::wstring& User() const { return m_strUser; }
    const std::wstring& Directory() const { return m_strDirectory; }
    bool HasPassword(const std::wstring& password) const { return m_strPassword == password; }

protected:
    // Takes the parts of location; the directory gets a leading "/" when
    // absolute is set.
    void TakeParts(const TransferUrl::SFtpLocation& location, bool absolute);

    std::wstring m_strFileName;
    std::wstring m_strHost;
    std::wstring m_strPort = L"21";
    std::wstring m_strUser;
    std::wstring m_strPassword;
    std::wstring m_strDirectory;
};
