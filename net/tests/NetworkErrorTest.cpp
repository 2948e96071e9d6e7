/*
 * Pins down how error codes turn into error objects and texts, and which errors sockets report
 * when they are used too early or with bad settings. Success is a null pointer, so the tests that
 * expect a failure take the result into a NetworkErrorPtr and read its code or texts. The socket
 * tests all go through the one shared CNetStackInterface instance, whose creation is itself tested
 * with several threads.
 */
#include "NetStackInterface.h"
#include "NetworkError.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

struct SCodeText
{
    int m_nCode;
    const char* m_pText;
};

// Codes are literal numbers, not NET_ constants, so renumbering a constant or rewording a text in
// the library makes the test fail.
const SCodeText kErrorTable[] = {
    {1, "No Error"},
    {-1, "Unspecified Error"},
    {-100, "Method unsupported"},
    {-101, "Socket not initialized"},
    {-102, "Invalid socket"},
    {-103, "Bind Failed"},
    {-104, "Invalid address"},
    {-105, "Listen failed"},
    {-106, "Peer socket closed"},
    {-201, "Invalid Header"},
    {-202, "Unsupported method"},
    {-203, "Device not found"},
    {-204, "Parsing error"},
    {-205, "Invalid URL"},
    {-206, "Scheme not supported"},
    {-301, "Context not initialized"},
    {-302, "Invalid client certificate"},
    {-303, "Invalid client key"},
    {-304, "Trusted certificates not valid"},
    {-305, "SSL read failed"},
    {-306, "SSL write failed"},
    {-307, "Peer shutdown the connection"},
    {-308, "Failed to connect to peer socket"},
};

} // namespace

TEST(NetworkError, EveryCodeCarriesItsTableTextTwiceWhenMadeWithoutText)
{
    for (const SCodeText& entry : kErrorTable)
    {
        SCOPED_TRACE(entry.m_nCode);
        EXPECT_EQ(CNetworkError::TextOf(entry.m_nCode), entry.m_pText);
        // Success has a text but no error object, so the checks below would stop at the null
        // pointer.
        if (entry.m_nCode == NET_NO_ERROR)
            continue;
        NetworkErrorPtr error(CNetworkError::MakeErrorCode(entry.m_nCode, ""));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetErrorCode(), entry.m_nCode);
        EXPECT_EQ(error->GetErrorString(), entry.m_pText);
        EXPECT_EQ(error->GetExtendedError(), entry.m_pText);
    }
}

TEST(NetworkError, SuccessIsNullWhateverTheText)
{
    EXPECT_EQ(CNetworkError::MakeErrorCode(1, ""), nullptr);
    EXPECT_EQ(CNetworkError::MakeErrorCode(1, "anything"), nullptr);
}

TEST(NetworkError, GivenTextBecomesTheExtendedText)
{
    NetworkErrorPtr error(CNetworkError::MakeErrorCode(-305, "wrong version number(1)"));
    EXPECT_EQ(error->GetExtendedError(), "wrong version number(1)");
    EXPECT_EQ(error->GetErrorString(), "SSL read failed");
}

TEST(NetworkError, CodeOutsideTheTableReadsAsUnspecified)
{
    NetworkErrorPtr error(CNetworkError::MakeErrorCode(-999, ""));
    EXPECT_EQ(error->GetErrorCode(), -999);
    EXPECT_EQ(error->GetErrorString(), "Unspecified Error");
    // The fallback text fills the error string only: for -999 the extended text stays empty, while
    // a listed code such as -305 repeats its table text there.
    EXPECT_EQ(error->GetExtendedError(), "");
}

TEST(NetStackInterface, ThreadsStartingTogetherShareOneInstance)
{
    CNetStackInterface* seen[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own array element, so no lock is needed; the reference must stay, as
    // a copied slot would leave the array null.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = CNetStackInterface::GetInstance(); });
    for (auto& thread : threads)
        thread.join();
    // Read only after every join, when all eight writes are complete.
    for (CNetStackInterface* instance : seen)
        EXPECT_EQ(instance, CNetStackInterface::GetInstance());
}

TEST(NetStackInterface, PlainListeningSocketRefusesListenBeforeConnect)
{
    std::unique_ptr<ISocket> listener(CNetStackInterface::GetInstance()->GetServerSocket(8999, false));
    NetworkErrorPtr error(listener->Listen());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorCode(), NET_SOCKET_NOT_INITIALIZED);
}

TEST(NetStackInterface, SecureClientSocketsCheckTheirSettingsBeforeConnecting)
{
    // Nothing listens on the port: a socket that got as far as connecting
    // would fail with -104 instead.
    SSecureSessionInfo settings;
    settings.m_strTrustedCertificatesPath = L"/nonexistent/trusted.pem";
    std::unique_ptr<ISocket> client(CNetStackInterface::GetInstance()->ConnectSocket(L"127.0.0.1", 9, &settings));
    NetworkErrorPtr error(client->Connect());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorCode(), NET_TRUSTED_CERTIFICATES_NOT_VALID);
    EXPECT_FALSE(client->IsValid());
}
