#pragma once

#include "NetworkError.h"
#include "SecureSessionInfo.h"

#include <string>

// A blocking IPv4 TCP socket, plain or TLS. Every operation that returns an
// INetworkError pointer returns null on success and an error the caller owns
// otherwise.
class ISocket
{
public:
    virtual INetworkError* Connect() = 0;
    virtual INetworkError* Bind() = 0;
    virtual INetworkError* Listen() = 0;
    // The new connection lands in pSocket, also when its set-up failed;
    // the caller owns it in every case.
    virtual INetworkError* Accept(ISocket*& pSocket) = 0;
    // Limits each receive and send to seconds (0 or less: no limit). A
    // receive that times out fails with -106 like a closed peer; a listening
    // socket's Accept goes on waiting.
    virtual INetworkError* SetTimeOut(int seconds) = 0;
    virtual INetworkError* Write(const char* data, unsigned int length) = 0;
    // One receive of at most size bytes; count receives how many arrived.
    virtual INetworkError* Read(char* buffer, unsigned int size, unsigned int& count) = 0;
    // Reads up to a line feed or a zero byte, which ends the text and is not
    // counted; a carriage return stays. At most size - 1 characters: the rest
    // of a longer line comes with the next call.
    virtual INetworkError* ReadLine(char* buffer, unsigned int size, unsigned int& count) = 0;
    // Whether the last receive failed because the peer ended the connection
    // in order (over TLS: with its close notification), not for a time-out
    // or an error.
    virtual bool PeerEnded() const = 0;
    virtual bool IsValid() = 0;
    virtual void SetCertificateInfo(const SSecureSessionInfo* pInfo) = 0;
    virtual INetworkError* SetAttribute(std::wstring& name, std::wstring& value) = 0;
    virtual ~ISocket() = default;
};
