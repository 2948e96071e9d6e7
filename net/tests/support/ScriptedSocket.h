#pragma once

#include "ClientSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// One end of a local socket pair whose other end has sent a byte that is
// never read: waits for input on it end at once.
struct SReadableDescriptor
{
    SReadableDescriptor()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0)
        {
            m_nOwnEnd = ends[0];
            m_nPeerEnd = ends[1];
            const char byte = 0;
            (void)!write(m_nPeerEnd, &byte, 1);
        }
    }
    ~SReadableDescriptor()
    {
        if (m_nPeerEnd >= 0)
            close(m_nPeerEnd);
    }
    SReadableDescriptor(const SReadableDescriptor&) = delete;
    SReadableDescriptor& operator=(const SReadableDescriptor&) = delete;

    int m_nOwnEnd = -1;
    int m_nPeerEnd = -1;
};

// A client socket over bytes in memory: receives hand the input out in the
// sizes of a cycled schedule (to split messages at awkward places), writes
// are collected. The end of the input reads as a closed peer. Its
// descriptor is always readable, as a connection is whose peer has sent
// all its bytes (or closed), so the input counts as there at once.
class CScriptedSocket : private SReadableDescriptor, public CClientSocket
{
public:
    explicit CScriptedSocket(std::string input = std::string(), std::vector<unsigned int> schedule = {})
        : CClientSocket(m_nOwnEnd)
        , m_input(std::move(input))
        , m_schedule(std::move(schedule))
    {
    }

    INetworkError* Write(const char* data, unsigned int length) override
    {
        m_output.append(data, length);
        ++m_nWrites;
        return nullptr;
    }

    const std::string& Output() const { return m_output; }
    size_t Writes() const { return m_nWrites; }
    size_t Unread() const { return m_input.size() - m_nOffset + PendingInput(); }

protected:
    // The script is there at once: a receive never waits for it.
    bool ReceiveArrived(char* buffer, unsigned int size, unsigned int& count, INetworkError*& error) override
    {
        error = Receive(buffer, size, count);
        return true;
    }

    INetworkError* Receive(char* buffer, unsigned int size, unsigned int& count) override
    {
        if (m_nOffset >= m_input.size())
        {
            // The script's end is the peer's orderly close.
            m_bPeerEnded = true;
            return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED);
        }
        size_t take = std::min<size_t>(size, m_input.size() - m_nOffset);
        if (!m_schedule.empty())
            take = std::min<size_t>(take, m_schedule[m_nStep++ % m_schedule.size()]);
        std::memcpy(buffer, m_input.data() + m_nOffset, take);
        m_nOffset += take;
        count = static_cast<unsigned int>(take);
        return nullptr;
    }

private:
    std::string m_input;
    std::vector<unsigned int> m_schedule;
    size_t m_nOffset = 0;
    size_t m_nStep = 0;
    std::string m_output;
    size_t m_nWrites = 0;
};
