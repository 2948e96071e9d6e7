#pragma once

#include "SecureSessionInfo.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Certificates made by the openssl program for the TLS tests, once per
// build folder: see make_certificates.sh.
class CTestCertificates
{
public:
    static constexpr const char* PASS_PHRASE = "Test pass phrase";

    // script: the path of make_certificates.sh; folder: where the set goes.
    CTestCertificates(const std::string& script, const std::string& folder)
        : m_strFolder(folder)
    {
        const std::string command = "sh '" + script + "' '" + folder + "' '" + PASS_PHRASE + "'";
        m_bMade = std::system(command.c_str()) == 0;
    }

    bool Made() const { return m_bMade; }
    std::string Path(const std::string& name) const { return m_strFolder + "/" + name; }
    std::wstring WidePath(const std::string& name) const
    {
        const std::string path = Path(name);
        return std::wstring(path.begin(), path.end());
    }

    // A server presenting certificate ("server.pem" names 127.0.0.1 and
    // localhost, "other-name.pem" printer.example); it may demand a client
    // certificate signed by the trusted CA.
    SSecureSessionInfo Server(bool demandClientCertificate, const std::string& certificate = "server.pem") const
    {
        SSecureSessionInfo info;
        info.m_strCertificatePath = WidePath(certificate);
        info.m_strPrivateKeyPath = WidePath("server.key");
        if (demandClientCertificate)
            info.m_strTrustedCertificatesPath = WidePath("ca.pem");
        return info;
    }

    // A client that trusts trustedCA and, when asked, presents the client
    // certificate.
    SSecureSessionInfo Client(const std::string& trustedCA, bool withCertificate) const
    {
        SSecureSessionInfo info;
        if (!trustedCA.empty())
            info.m_strTrustedCertificatesPath = WidePath(trustedCA);
        if (withCertificate)
        {
            info.m_strCertificatePath = WidePath("client.pem");
            info.m_strPrivateKeyPath = WidePath("client.key");
            info.m_strPassPhrase = PASS_PHRASE;
        }
        return info;
    }

    // The configuration settings ("Pni/...") under which the connector's
    // clients trust ca.pem and present the client certificate.
    std::vector<std::pair<std::string, std::wstring>> ClientSettings() const
    {
        const std::string passPhrase = PASS_PHRASE;
        return {{"Pni/CACertificatePath", WidePath("ca.pem")},
                {"Pni/ClientCertificatePath", WidePath("client.pem")},
                {"Pni/ClientKeyPath", WidePath("client.key")},
                {"Pni/ClientKeyPassPhrase", std::wstring(passPhrase.begin(), passPhrase.end())}};
    }

private:
    std::string m_strFolder;
    bool m_bMade = false;
};
