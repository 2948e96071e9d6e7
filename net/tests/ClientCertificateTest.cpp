#include "ConfigStore.h"
#include "NetStackInterface.h"
#include "NetTestHelpers.h"
#include "ScratchFolder.h"
#include "TestCertificates.h"
#include "TlsEchoServer.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
const char* const PASS_PHRASE = "a pass phrase of the test";

SCertificateInfo FullInfo()
{
    SCertificateInfo info;
    info.m_strCountry = "DE";
    info.m_strCommonName = "Front end 7";
    info.m_strOrganization = "Print shop";
    info.m_strOrganizationalUnit = "Prepress";
    info.m_strLocality = "Kiel";
    info.m_strState = "SH";
    info.m_strEmail = "prepress@shop.example";
    info.m_nSerialNumber = 42;
    info.m_nValidityDays = 3650;
    return info;
}

using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

CertificatePtr ReadCertificate(const fs::path& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    X509* certificate = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
    if (file)
        std::fclose(file);
    return CertificatePtr(certificate, &X509_free);
}

KeyPtr ReadKey(const fs::path& path, const std::string& passPhrase)
{
    FILE* file = std::fopen(path.c_str(), "r");
    EVP_PKEY* key =
        file ? PEM_read_PrivateKey(file, nullptr, nullptr, const_cast<char*>(passPhrase.c_str())) : nullptr;
    if (file)
        std::fclose(file);
    return KeyPtr(key, &EVP_PKEY_free);
}

// The cipher that encrypts a PKCS#8 PEM key file (PBES2), or NID_undef.
int KeyCipher(const fs::path& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    X509_SIG* encrypted = file ? PEM_read_PKCS8(file, nullptr, nullptr, nullptr) : nullptr;
    if (file)
        std::fclose(file);
    int cipher = NID_undef;
    const X509_ALGOR* algorithm = nullptr;
    if (encrypted)
        X509_SIG_get0(encrypted, &algorithm, nullptr);
    const ASN1_OBJECT* scheme = nullptr;
    int type = 0;
    const void* parameter = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&scheme, &type, &parameter, algorithm);
    if (scheme && OBJ_obj2nid(scheme) == NID_pbes2 && type == V_ASN1_SEQUENCE)
    {
        const ASN1_STRING* sequence = static_cast<const ASN1_STRING*>(parameter);
        const unsigned char* bytes = ASN1_STRING_get0_data(sequence);
        PBE2PARAM* pbes2 = d2i_PBE2PARAM(nullptr, &bytes, ASN1_STRING_length(sequence));
        if (pbes2)
            cipher = OBJ_obj2nid(pbes2->encryption->algorithm);
        PBE2PARAM_free(pbes2);
    }
    X509_SIG_free(encrypted);
    return cipher;
}

std::string FirstLine(const fs::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

class ClientCertificateTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }

    SSecureSessionInfo Paths(const std::string& key, const std::string& certificate) const
    {
        SSecureSessionInfo settings;
        if (!key.empty())
            settings.m_strPrivateKeyPath = (m_folder.Path() / key).wstring();
        if (!certificate.empty())
            settings.m_strCertificatePath = (m_folder.Path() / certificate).wstring();
        settings.m_strPassPhrase = PASS_PHRASE;
        return settings;
    }
    fs::path File(const std::string& name) const { return m_folder.Path() / name; }

    CScratchFolder m_folder;
};
} // namespace

TEST_F(ClientCertificateTest, WritesAnEncryptedKeyAndASelfSignedSha256Certificate)
{
    ASSERT_TRUE(CNetStackInterface::GetInstance()->CreateClientCertAndKey(Paths("client.key", "client.pem"),
                                                                          FullInfo()));
    struct stat status = {};
    ASSERT_EQ(stat(File("client.key").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(FirstLine(File("client.key")), "-----BEGIN ENCRYPTED PRIVATE KEY-----");
    EXPECT_EQ(KeyCipher(File("client.key")), NID_aes_256_cbc);
    const KeyPtr key = ReadKey(File("client.key"), PASS_PHRASE);
    ASSERT_TRUE(key);
    EXPECT_FALSE(ReadKey(File("client.key"), "another pass phrase"));
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);

    const CertificatePtr certificate = ReadCertificate(File("client.pem"));
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_get_signature_nid(certificate.get()), NID_sha256WithRSAEncryption);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(certificate.get()), X509_get_issuer_name(certificate.get())), 0);
    EXPECT_EQ(X509_verify(certificate.get(), key.get()), 1);
    EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1);
    EXPECT_EQ(X509_get_version(certificate.get()), 2);
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(certificate.get())), 42);
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate.get()),
                             X509_get0_notAfter(certificate.get())),
              1);
    EXPECT_EQ(days * 86400LL + seconds, 315360000LL);
    char subject[512];
    X509_NAME_oneline(X509_get_subject_name(certificate.get()), subject, sizeof subject);
    EXPECT_STREQ(subject, "/C=DE/CN=Front end 7/O=Print shop/OU=Prepress/L=Kiel/ST=SH"
                          "/emailAddress=prepress@shop.example");
}

TEST_F(ClientCertificateTest, EmptyPathsAndUnusableEntriesAreLeftOut)
{
    SCertificateInfo info = FullInfo();
    info.m_strEmail.clear();
    info.m_strCountry = "Germany";
    ASSERT_TRUE(CNetStackInterface::GetInstance()->CreateClientCertAndKey(Paths("", "only.pem"), info));
    ASSERT_TRUE(CNetStackInterface::GetInstance()->CreateClientCertAndKey(Paths("only.key", ""), info));
    const CertificatePtr certificate = ReadCertificate(File("only.pem"));
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(certificate.get())), 5);
    EXPECT_TRUE(ReadKey(File("only.key"), PASS_PHRASE));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
}

TEST_F(ClientCertificateTest, FailuresWriteNothingAndAnEmptyPassPhraseTakesTheSetting)
{
    std::ofstream(File("old.pem")) << "old certificate";
    SCertificateInfo noDays = FullInfo();
    noDays.m_nValidityDays = 0;
    SSecureSessionInfo missingFolder = Paths("missing/client.key", "old.pem");
    EXPECT_FALSE(CNetStackInterface::GetInstance()->CreateClientCertAndKey(missingFolder, FullInfo()));
    EXPECT_FALSE(CNetStackInterface::GetInstance()->CreateClientCertAndKey(Paths("client.key", "old.pem"), noDays));
    EXPECT_FALSE(fs::exists(File("client.key")));
    EXPECT_EQ(FirstLine(File("old.pem")), "old certificate");

    SSecureSessionInfo fromSetting = Paths("setting.key", "");
    fromSetting.m_strPassPhrase.clear();
    ASSERT_TRUE(CNetStackInterface::GetInstance()->CreateClientCertAndKey(fromSetting, FullInfo()));
    EXPECT_TRUE(ReadKey(File("setting.key"), ConfigStore::GetClientKeyPassPhrase()));
}

TEST_F(ClientCertificateTest, WrittenCertificateAndKeyLogTheTlsClientIn)
{
    CTestCertificates certificates(TEST_DATA_DIR "/make_certificates.sh", TEST_WORK_DIR "/certificates");
    ASSERT_TRUE(certificates.Made());
    ASSERT_TRUE(CNetStackInterface::GetInstance()->CreateClientCertAndKey(Paths("client.key", "client.pem"),
                                                                          FullInfo()));
    // The server trusts exactly the written certificate.
    SSecureSessionInfo serverSettings = certificates.Server(false);
    serverSettings.m_strTrustedCertificatesPath = File("client.pem").wstring();
    CTlsEchoServer server(serverSettings);
    ASSERT_TRUE(server.Ready());

    SSecureSessionInfo client = Paths("client.key", "client.pem");
    client.m_strTrustedCertificatesPath = certificates.WidePath("ca.pem");
    std::unique_ptr<ISocket> socket(CNetStackInterface::GetInstance()->ConnectSocket(L"127.0.0.1", server.Port(), &client));
    EXPECT_EQ(CodeOf(socket->Connect()), NET_NO_ERROR);
    socket.reset();

    SSecureSessionInfo withoutCertificate = certificates.Client("ca.pem", false);
    socket.reset(CNetStackInterface::GetInstance()->ConnectSocket(L"127.0.0.1", server.Port(), &withoutCertificate));
    CodeOf(socket->Connect());
    socket.reset();
    ASSERT_TRUE(server.WaitForHandshakes(2));
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_EQ(server.Refused(), 1);
}
