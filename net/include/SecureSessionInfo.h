#pragma once

#include <string>

// TLS settings of one connection; every field empty by default.
struct SSecureSessionInfo
{
    std::wstring m_strPrivateKeyPath;
    std::wstring m_strCertificatePath;
    std::wstring m_strTrustedCertificatesPath;
    std::string m_strPassPhrase;
};
