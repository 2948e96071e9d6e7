#pragma once

#include "ClientSocket.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A client socket over bytes in memory: receives hand the input out in the
// sizes of a cycled schedule (to split messages at awkward places), writes
// are collected. The end of the input reads as a closed peer.
class CScriptedSocket : public CClientSocket
{
public:
    explicit CScriptedSocket(std::string input = std::string(), std::vector<unsigned int> schedule = {})
        : CClientSocket(std::wstring(), 0)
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
