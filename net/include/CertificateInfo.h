#pragma once

#include <string>

// The subject and validity of a client certificate to be made. Texts are
// ASCII; an empty one is left out of the subject, and one the TLS library
// refuses (a country that is not two letters) is left out too.
struct SCertificateInfo
{
    std::string m_strCountry;
    std::string m_strCommonName;
    std::string m_strOrganization;
    std::string m_strOrganizationalUnit;
    std::string m_strLocality;
    std::string m_strState;
    std::string m_strEmail;
    int m_nSerialNumber = 0;
    // At least 1.
    int m_nValidityDays = 0;
};
