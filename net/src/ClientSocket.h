#pragma once

#include "BaseSocket.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// How fast a request must come from the peer, or its answer go to it,
// counted from its start in bytes moved. One that has not moved at
// m_nMinRate bytes per second after its first m_first fails; one behind
// that pace already after m_grace asks m_mayFallBehind (once) whether it may
// go on.
struct SPeerPace
{
    std::chrono::steady_clock::time_point m_start;
    std::chrono::milliseconds m_grace{0};
    std::chrono::seconds m_first{0};
    unsigned int m_nMinRate = 1;
    // Null: a request behind the pace goes on until the deadline.
    std::function<bool()> m_mayFallBehind;
};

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
    bool PeerEnded() const override { return m_bPeerEnded; }

    size_t PendingInput() const { return m_nPendingEnd - m_nPendingStart; }
    // Until cleared, a receive waits no longer than to the deadline, and
    // fails with -106 once it has passed, however many bytes came before.
    void SetReceiveDeadline(std::chrono::steady_clock::time_point deadline);
    void ClearReceiveDeadline();
    // Until cleared, receives keep the pace: past its deadline, or refused
    // when behind it, they fail with -106.
    void SetReceivePace(SPeerPace pace);
    void ClearReceivePace();
    // When the request must have come whole, with the bytes received so
    // far.
    std::chrono::steady_clock::time_point PaceDeadline() const;
    // Until cleared, writes keep the pace: past its deadline, or refused
    // when behind it, they fail.
    void SetSendPace(SPeerPace pace);
    void ClearSendPace();
    // Hands the descriptor over to a new owner; this socket is left without
    // one.
    int ReleaseDescriptor();
    // When the descriptor was adopted (the connection accepted), or made.
    std::chrono::steady_clock::time_point MadeAt() const { return m_madeAt; }

protected:
    // One receive from the connection: -106 when the peer has closed it, -1
    // when the receive failed.
    virtual INetworkError* Receive(char* buffer, unsigned int size, unsigned int& count);

    // The receive of bytes that have arrived already, without a wait: false
    // when none had (or the socket cannot tell), and the receive waits.
    // Otherwise error, null when count bytes came. A socket that receives
    // otherwise than Receive here does overrides this too.
    virtual bool ReceiveArrived(char* buffer, unsigned int size, unsigned int& count, INetworkError*& error);

    // Set by Receive when the peer ended the connection in order.
    bool m_bPeerEnded = false;

private:
    static constexpr size_t READ_AHEAD_SIZE = 4096;
    // The longest a send under a pace waits before it looks at the pace
    // again.
    static constexpr std::chrono::milliseconds PACE_TURN{1000};

    INetworkError* ReceiveBeforeDeadline(char* buffer, unsigned int size, unsigned int& count);
    // Under a deadline, receives what has arrived already when the pace
    // needs no look first; false when it did not receive.
    bool ReceiveInPace(char* buffer, unsigned int size, unsigned int& count, INetworkError*& error);
    // The pace looked at, one receive that waits for bytes at most until the
    // earliest deadline.
    INetworkError* ReceiveWhenPaced(char* buffer, unsigned int size, unsigned int& count);
    // What a recv result means: count, or why it failed.
    INetworkError* ReceiveResult(ssize_t result, unsigned int& count);
    // One receive that fails past deadline, or once the peer has been
    // silent since silentSince for the time-out.
    INetworkError* ReceiveWithin(std::chrono::steady_clock::time_point deadline,
                                 std::chrono::steady_clock::time_point silentSince, char* buffer, unsigned int size,
                                 unsigned int& count);
    std::optional<std::chrono::steady_clock::time_point> EarliestDeadline() const;
    // Asks the pace whether a request behind it may go on, once bytes are
    // not there by the time it would fall behind.
    INetworkError* KeepPace();
    // Whether input is there before until (also when the wait failed: the
    // receive then tells why).
    bool WaitForInput(std::chrono::steady_clock::time_point until) const;
    // The time the bytes received so far buy at the pace's rate.
    std::chrono::milliseconds PacedTime() const;
    // Before each send under a send pace: fails past its deadline or when
    // refused behind it, else sees that the send's wait ends by the pace's
    // next turn and the time-out since the last byte went. Without a pace
    // the send waits the time-out.
    INetworkError* KeepSendPace(std::chrono::steady_clock::time_point lastSent);
    // Receives without a deadline wait the time-out again.
    void RestoreReceiveWait();

    std::wstring m_strHost;
    std::chrono::steady_clock::time_point m_madeAt = std::chrono::steady_clock::now();
    std::vector<char> m_readAhead;
    size_t m_nPendingStart = 0;
    size_t m_nPendingEnd = 0;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    // A pace in force and how far the transfer under it has come.
    struct SPaced
    {
        std::optional<SPeerPace> m_pace;
        size_t m_nBytes = 0;
        bool m_bAllowedBehind = false;
    };
    void StartPace(SPaced& paced, SPeerPace pace);
    void EndPace(SPaced& paced);

    SPaced m_receive;
    SPaced m_send;
};
