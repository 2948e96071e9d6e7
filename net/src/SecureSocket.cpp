/*
 * Wraps one OpenSSL context and connection around a descriptor that the owner opens and closes.
 * The calls have an order: SetSessionInfo and SetPeerName, then InitializeContext, then Connect
 * once the owner's TCP connection is up, then Read and Write. InitializeContext loads the
 * certificates and sets the peer check before any byte is exchanged. Failures pass through
 * SendNetworkError where OpenSSL's queued error text is of use, and m_bFailed records those after
 * which the destructor must not send a close notification.
 */
#include "SecureSocket.h"

#include "StringUtils.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace
{

bool IsIPv4Address(const std::string& name)
{
    in_addr address{};
    return inet_pton(AF_INET, name.c_str(), &address) == 1;
}

std::string PathOf(const std::wstring& path)
{
    return StringUtils::UTF8FromUni(path);
}

} // namespace

CSecureSocket::CSecureSocket(eRole role, const int* pDescriptor)
    : m_eRole(role)
    , m_pDescriptor(pDescriptor)
{
}

CSecureSocket::~CSecureSocket()
{
    if (m_pConnection)
    {
        // OpenSSL forbids SSL_shutdown after a fatal error, and before the handshake ends there is
        // no session to close. The single call sends our close notification without waiting for
        // the peer's.
        if (!m_bFailed && SSL_is_init_finished(m_pConnection))
            SSL_shutdown(m_pConnection);
        // The descriptor stays open, because SSL_set_fd does not hand over its ownership.
        SSL_free(m_pConnection);
    }
    if (m_pContext)
        SSL_CTX_free(m_pContext);
    // Scrub the pass phrase copies.
    OPENSSL_cleanse(&m_strPassPhrase[0], m_strPassPhrase.size());
    OPENSSL_cleanse(&m_info.m_strPassPhrase[0], m_info.m_strPassPhrase.size());
}

// Has an effect only before InitializeContext, which reads the settings once.
void CSecureSocket::SetSessionInfo(const SSecureSessionInfo& info)
{
    m_info = info;
    m_bSessionInfoGiven = true;
}

void CSecureSocket::SetPeerName(const std::string& name)
{
    m_strPeerName = name;
}

// OpenSSL calls this when the private key file is encrypted; userData is the address of
// m_strPassPhrase. One byte is kept for the terminator, so with a size of 8 a phrase of 10
// characters is cut to 7. The return value is the length without the terminator, and 0 means no
// phrase.
int CSecureSocket::PasswordCallback(char* buffer, int size, int, void* userData)
{
    const std::string* passPhrase = static_cast<const std::string*>(userData);
    if (!passPhrase || size <= 0)
        return 0;
    const size_t length = std::min(passPhrase->size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, passPhrase->data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

INetworkError* CSecureSocket::InitializeContext()
{
    // The error queue belongs to the thread, not to this object, so entries left by other work
    // would be reported as ours.
    ERR_clear_error();
    // Once a context exists a second call is refused, even when a later step of the first call
    // failed; a retry needs a new object.
    if (m_pContext)
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED, "TLS context already made");
    // These methods negotiate the highest version both ends know; the minimum set next rules out
    // anything below TLS 1.2.
    m_pContext = SSL_CTX_new(m_eRole == SERVER_ROLE ? TLS_server_method() : TLS_client_method());
    if (!m_pContext || SSL_CTX_set_min_proto_version(m_pContext, TLS1_2_VERSION) != 1)
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED);

    // The context keeps a pointer to this string, so it has to be a member that outlives the
    // context. It must be filled before the key file is loaded.
    m_strPassPhrase = m_info.m_strPassPhrase;
    SSL_CTX_set_default_passwd_cb(m_pContext, PasswordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(m_pContext, &m_strPassPhrase);

    if (INetworkError* error = LoadOwnCertificate())
        return error;
    if (INetworkError* error = LoadTrustedCertificates())
        return error;

    // SSL_new copies the context's settings, so certificates and verify mode must be in place by
    // now; the peer check works on the connection and has to follow.
    m_pConnection = SSL_new(m_pContext);
    if (!m_pConnection)
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED);
    return SetPeerCheck();
}

INetworkError* CSecureSocket::LoadOwnCertificate()
{
    if (!m_bSessionInfoGiven)
        return nullptr;
    const std::string certificate = PathOf(m_info.m_strCertificatePath);
    // The file is PEM with the own certificate first and any intermediate ones after it. An empty
    // path skips this step.
    if (!certificate.empty() && SSL_CTX_use_certificate_chain_file(m_pContext, certificate.c_str()) != 1)
        return CNetworkError::MakeErrorCode(NET_INVALID_CLIENT_CERTIFICATE);

    const std::string key = PathOf(m_info.m_strPrivateKeyPath);
    if (key.empty())
        return nullptr;
    if (SSL_CTX_use_PrivateKey_file(m_pContext, key.c_str(), SSL_FILETYPE_PEM) != 1)
        return SendNetworkError(SSL_ERROR_SSL, NET_INVALID_CLIENT_KEY);
    // Catches a key that does not belong to the certificate, and a key given without any
    // certificate, now and not in the handshake.
    if (SSL_CTX_check_private_key(m_pContext) != 1)
        return CNetworkError::MakeErrorCode(NET_INVALID_CLIENT_KEY);
    return nullptr;
}

INetworkError* CSecureSocket::LoadTrustedCertificates()
{
    const std::string trusted = m_bSessionInfoGiven ? PathOf(m_info.m_strTrustedCertificatesPath) : std::string();
    if (m_eRole == SERVER_ROLE)
    {
        // Client certificates are asked for only when there is something to
        // judge them by.
        if (trusted.empty())
            return nullptr;
        if (SSL_CTX_load_verify_locations(m_pContext, trusted.c_str(), nullptr) != 1)
            return CNetworkError::MakeErrorCode(NET_TRUSTED_CERTIFICATES_NOT_VALID);
        // SSL_VERIFY_PEER alone would still admit a client that sends no certificate; the second
        // flag makes the handshake fail then.
        SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        return nullptr;
    }

    const int loaded = trusted.empty() ? SSL_CTX_set_default_verify_paths(m_pContext)
                                       : SSL_CTX_load_verify_locations(m_pContext, trusted.c_str(), nullptr);
    if (loaded != 1)
        return CNetworkError::MakeErrorCode(NET_TRUSTED_CERTIFICATES_NOT_VALID);
    // On the client side this flag is enough to end the handshake when the server's chain does not
    // verify.
    SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER, nullptr);
    return nullptr;
}

INetworkError* CSecureSocket::SetPeerCheck()
{
    if (m_eRole == SERVER_ROLE)
        return nullptr;
    // OpenSSL makes no name check when the name is empty, so any certificate with a valid chain
    // would pass; this is refused instead.
    if (m_strPeerName.empty())
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED, "No peer name to check the certificate against");

    X509_VERIFY_PARAM* parameters = SSL_get0_param(m_pConnection);
    if (IsIPv4Address(m_strPeerName))
    {
        // An address is compared with the certificate's IP address entries. No server name is
        // sent, because that TLS extension carries host names only.
        if (X509_VERIFY_PARAM_set1_ip_asc(parameters, m_strPeerName.c_str()) != 1)
            return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED);
        return nullptr;
    }
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The first call sets the name the certificate must carry. The second sends it in the
    // handshake, so that a server with several names can choose the right certificate.
    if (SSL_set1_host(m_pConnection, m_strPeerName.c_str()) != 1 ||
        SSL_set_tlsext_host_name(m_pConnection, m_strPeerName.c_str()) != 1)
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED);
    return nullptr;
}

INetworkError* CSecureSocket::Connect()
{
    if (!m_pConnection)
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED);
    ERR_clear_error();
    // The descriptor is read at this point, so the owner must have connected it already.
    if (SSL_set_fd(m_pConnection, *m_pDescriptor) != 1)
        return SendNetworkError(SSL_ERROR_SSL, NET_CONNECT_TO_PEER_FAILED);

    const int result = m_eRole == SERVER_ROLE ? SSL_accept(m_pConnection) : SSL_connect(m_pConnection);
    if (result != 1)
    {
        m_bFailed = true;
        return SendNetworkError(SSL_get_error(m_pConnection, result), NET_CONNECT_TO_PEER_FAILED);
    }
    return nullptr;
}

INetworkError* CSecureSocket::Write(const char* data, unsigned int length)
{
    if (!m_pConnection)
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED);
    unsigned int written = 0;
    // Goes on from what the library accepted until all is sent. A length of 0 returns success
    // without calling the library.
    while (written < length)
    {
        ERR_clear_error();
        size_t count = 0;
        const int result = SSL_write_ex(m_pConnection, data + written, length - written, &count);
        if (result == 1)
        {
            written += static_cast<unsigned int>(count);
            continue;
        }
        // Must directly follow the failed call, since it also looks at the thread's error queue,
        // which other OpenSSL calls can change.
        const int kind = SSL_get_error(m_pConnection, result);
        m_bFailed = true;
        // On a blocking socket the library wants more only when the
        // socket's time-out ran out.
        if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE)
            return CNetworkError::MakeErrorCode(NET_SSL_WRITE_FAILED, "Send timed out");
        return SendNetworkError(kind, NET_SSL_WRITE_FAILED);
    }
    return nullptr;
}

INetworkError* CSecureSocket::Read(char* buffer, unsigned int size, unsigned int& count)
{
    if (!m_pConnection)
        return CNetworkError::MakeErrorCode(NET_CONTEXT_NOT_INITIALIZED);
    ERR_clear_error();
    m_bPeerEnded = false;
    size_t received = 0;
    const int result = SSL_read_ex(m_pConnection, buffer, size, &received);
    if (result == 1)
    {
        // At most size bytes are received, so the narrowing loses nothing. count is left untouched
        // on failure.
        count = static_cast<unsigned int>(received);
        return nullptr;
    }
    const int kind = SSL_get_error(m_pConnection, result);
    if (kind == SSL_ERROR_ZERO_RETURN)
    {
        // An orderly end: m_bFailed stays false, so the destructor still answers with our own
        // close notification.
        m_bPeerEnded = true;
        return SendNetworkError(kind, NET_PEER_SHUTDOWN);
    }
    // Covers the time-out as well, so no close notification follows one. The test below peeks at
    // the error queue without removing the entry, which SendNetworkError still needs for its text.
    m_bFailed = true;
    // A peer silent for the socket's whole time-out is given up like one
    // that closed the connection.
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE)
        return CNetworkError::MakeErrorCode(NET_PEER_SHUTDOWN, "Nothing received within the time-out");
    // The connection ended without a TLS close notification.
    if (kind == SSL_ERROR_SYSCALL || ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return SendNetworkError(kind, NET_PEER_SHUTDOWN);
    return SendNetworkError(kind, NET_SSL_READ_FAILED);
}

INetworkError* CSecureSocket::SendNetworkError(int kind, int code)
{
    char text[512] = {};
    const unsigned long queued = ERR_get_error();
    if (queued != 0)
        ERR_error_string_n(queued, text, sizeof(text));
    std::string extended = text;
    // The queued text says only that verification failed; the verdict adds the reason, such as an
    // expired certificate or a name mismatch.
    if (m_pConnection && code == NET_CONNECT_TO_PEER_FAILED)
    {
        const long verdict = SSL_get_verify_result(m_pConnection);
        if (verdict != X509_V_OK)
            extended += std::string(extended.empty() ? "" : " ") + X509_verify_cert_error_string(verdict);
    }
    ERR_clear_error();
    // The kind is always appended, so the text is never empty and MakeErrorCode does not fall back
    // to its table: with nothing queued, SSL_ERROR_ZERO_RETURN gives "(6)".
    return CNetworkError::MakeErrorCode(code, extended + "(" + std::to_string(kind) + ")");
}
