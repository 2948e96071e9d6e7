#pragma once

#include <memory>
#include <string>

// Codes of every network failure: 1 is success, -1 the catch-all, -1xx plain
// sockets, -2xx HTTP, -3xx TLS.
enum ENetworkErrorCode
{
    NET_NO_ERROR = 1,
    NET_UNSPECIFIED_ERROR = -1,
    NET_METHOD_UNSUPPORTED = -100,
    NET_SOCKET_NOT_INITIALIZED = -101,
    NET_INVALID_SOCKET = -102,
    NET_BIND_FAILED = -103,
    NET_INVALID_ADDRESS = -104,
    NET_LISTEN_FAILED = -105,
    NET_PEER_SOCKET_CLOSED = -106,
    NET_INVALID_HEADER = -201,
    NET_UNSUPPORTED_METHOD = -202,
    NET_DEVICE_NOT_FOUND = -203,
    NET_PARSING_ERROR = -204,
    NET_INVALID_URL = -205,
    NET_SCHEME_NOT_SUPPORTED = -206,
    NET_CONTEXT_NOT_INITIALIZED = -301,
    NET_INVALID_CLIENT_CERTIFICATE = -302,
    NET_INVALID_CLIENT_KEY = -303,
    NET_TRUSTED_CERTIFICATES_NOT_VALID = -304,
    NET_SSL_READ_FAILED = -305,
    NET_SSL_WRITE_FAILED = -306,
    NET_PEER_SHUTDOWN = -307,
    NET_CONNECT_TO_PEER_FAILED = -308
};

// Outcome of a network operation. A null pointer means success; an error
// object belongs to the caller, who deletes it.
class INetworkError
{
public:
    virtual int GetErrorCode() const = 0;
    // The fixed text of the code.
    virtual std::string GetErrorString() const = 0;
    // The text attached when the error was made.
    virtual std::string GetExtendedError() const = 0;
    virtual ~INetworkError() = default;
};

using NetworkErrorPtr = std::unique_ptr<INetworkError>;

// The one implementation of INetworkError and the fixed table of codes and
// texts.
class CNetworkError : public INetworkError
{
public:
    explicit CNetworkError(int code);

    // The only way errors are made: code 1 gives null (success); any other
    // code a new error whose extended text is text, or the code's table text
    // when text is empty.
    static INetworkError* MakeErrorCode(int code, const std::string& text = std::string());
    // Builds the table; safe to call again and from any thread.
    static void LoadErrorStrings();
    // Table text of a code; "Unspecified Error" for a code not in the table.
    static std::string TextOf(int code);

    int GetErrorCode() const override;
    std::string GetErrorString() const override;
    std::string GetExtendedError() const override;

private:
    std::string m_strExtendedError;
    int m_nErrorCode;
};
