#pragma once

#include "BaseSocket.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A connected TCP stream: made from a host and port and connected by
// Connect, or adopting an accepted descriptor.
//
// ReadLine receives ahead into a small buffer of its own, and Read hands out
// those bytes first, so lines cost one receive per buffer instead of one per
// byte. A descriptor may only be handed to another object while
// PendingInput() is 0.
class CClientSocket : public CBaseSocket
{
public:
    CClientSocket(const std::wstring& host, int port);
    // Adopts a connected descriptor (never -1).
    explicit CClientSocket(const int& descriptor);
    ~CClientSocket() override;

    INetworkError* Connect() override;
    INetworkError* Write(const char* data, unsigned int length) override;
    INetworkError* Read(char* buffer, unsigned int size, unsigned int& count) override;
    INetworkError* ReadLine(char* buffer, unsigned int size, unsigned int& count) override;

    size_t PendingInput() const { return m_nPendingEnd - m_nPendingStart; }
    // Until cleared, a receive waits no longer than to the deadline, and
    // fails with -106 once it has passed, however many bytes came before.
    void SetReceiveDeadline(std::chrono::steady_clock::time_point deadline);
    void ClearReceiveDeadline();
    // Hands the descriptor over to a new owner; this socket is left without
    // one.
    int ReleaseDescriptor();

protected:
    // One receive from the connection: -106 when the peer has closed it, -1
    // when the receive failed.
    virtual INetworkError* Receive(char* buffer, unsigned int size, unsigned int& count);

private:
    static constexpr size_t READ_AHEAD_SIZE = 4096;

    INetworkError* ReceiveBeforeDeadline(char* buffer, unsigned int size, unsigned int& count);

    std::wstring m_strHost;
    std::vector<char> m_readAhead;
    size_t m_nPendingStart = 0;
    size_t m_nPendingEnd = 0;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};
