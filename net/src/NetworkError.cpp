/*
 * Makes the error objects that the network code returns and supplies their texts. Success is a
 * null pointer, so callers test the pointer and not a code. An error has a fixed text looked up by
 * its code and an extended text that can carry details of the single failure; both draw on the
 * same table.
 */
#include "NetworkError.h"

#include <map>

namespace
{

const std::map<int, std::string>& ErrorStrings()
{
    // A local static is built on first use, so it is ready even for a caller that runs during
    // static initialization.
    static const std::map<int, std::string> table = {
        {NET_NO_ERROR, "No Error"},
        {NET_UNSPECIFIED_ERROR, "Unspecified Error"},
        {NET_METHOD_UNSUPPORTED, "Method unsupported"},
        {NET_SOCKET_NOT_INITIALIZED, "Socket not initialized"},
        {NET_INVALID_SOCKET, "Invalid socket"},
        {NET_BIND_FAILED, "Bind Failed"},
        {NET_INVALID_ADDRESS, "Invalid address"},
        {NET_LISTEN_FAILED, "Listen failed"},
        {NET_PEER_SOCKET_CLOSED, "Peer socket closed"},
        {NET_INVALID_HEADER, "Invalid Header"},
        {NET_UNSUPPORTED_METHOD, "Unsupported method"},
        {NET_DEVICE_NOT_FOUND, "Device not found"},
        {NET_PARSING_ERROR, "Parsing error"},
        {NET_INVALID_URL, "Invalid URL"},
        {NET_SCHEME_NOT_SUPPORTED, "Scheme not supported"},
        {NET_CONTEXT_NOT_INITIALIZED, "Context not initialized"},
        {NET_INVALID_CLIENT_CERTIFICATE, "Invalid client certificate"},
        {NET_INVALID_CLIENT_KEY, "Invalid client key"},
        {NET_TRUSTED_CERTIFICATES_NOT_VALID, "Trusted certificates not valid"},
        {NET_SSL_READ_FAILED, "SSL read failed"},
        {NET_SSL_WRITE_FAILED, "SSL write failed"},
        {NET_PEER_SHUTDOWN, "Peer shutdown the connection"},
        {NET_CONNECT_TO_PEER_FAILED, "Failed to connect to peer socket"},
    };
    return table;
}

} // namespace

CNetworkError::CNetworkError(int code)
    : m_nErrorCode(code)
{
}

INetworkError* CNetworkError::MakeErrorCode(int code, const std::string& text)
{
    // Keeps the rule that null means success: no object ever carries NET_NO_ERROR from here.
    if (code == NET_NO_ERROR)
        return nullptr;
    auto* error = new CNetworkError(code);
    if (!text.empty())
    {
        error->m_strExtendedError = text;
    }
    else
    {
        // Without a text of its own the error repeats the table's: NET_BIND_FAILED gives "Bind
        // Failed" for both strings. A code missing from the table leaves the extended text empty.
        const auto& table = ErrorStrings();
        const auto found = table.find(code);
        if (found != table.end())
            error->m_strExtendedError = found->second;
    }
    return error;
}

void CNetworkError::LoadErrorStrings()
{
    // The result is dropped; the call is made to build the table early.
    ErrorStrings();
}

std::string CNetworkError::TextOf(int code)
{
    const auto& table = ErrorStrings();
    const auto found = table.find(code);
    // An unknown code reads as "Unspecified Error". That entry must stay in the table, since at()
    // throws when the key is missing.
    return found != table.end() ? found->second : table.at(NET_UNSPECIFIED_ERROR);
}

int CNetworkError::GetErrorCode() const
{
    return m_nErrorCode;
}

std::string CNetworkError::GetErrorString() const
{
    return TextOf(m_nErrorCode);
}

std::string CNetworkError::GetExtendedError() const
{
    return m_strExtendedError;
}
