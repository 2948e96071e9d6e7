#pragma once

#include "Socket.h"

#include <chrono>
#include <string>

struct addrinfo;

// Holds the descriptor and gives every socket operation its default.
class CBaseSocket : public ISocket
{
public:
    // Resolves one host (or every local address when there is none) and
    // port for an IPv4 TCP stream; only the first result is used.
    class CAddrWrapper
    {
    public:
        CAddrWrapper(const char* host, const std::string& port);
        ~CAddrWrapper();
        CAddrWrapper(const CAddrWrapper&) = delete;
        CAddrWrapper& operator=(const CAddrWrapper&) = delete;

        bool IsOk() const { return m_pResult != nullptr; }
        const addrinfo* GetFirst() const { return m_pResult; }

    private:
        addrinfo* m_pResult = nullptr;
    };

    ~CBaseSocket() override;

    INetworkError* Connect() override;
    INetworkError* Bind() override;
    INetworkError* Listen() override;
    INetworkError* Accept(ISocket*& pSocket) override;
    INetworkError* SetTimeOut(int seconds) override;
    INetworkError* Write(const char* data, unsigned int length) override;
    INetworkError* Read(char* buffer, unsigned int size, unsigned int& count) override;
    INetworkError* ReadLine(char* buffer, unsigned int size, unsigned int& count) override;
    bool PeerEnded() const override { return false; }
    bool IsValid() override;
    // Ends every receive on the connection, a waiting one too, as if the
    // peer had closed it; sending still works. Safe from another thread.
    void StopReceiving();
    // Ends every receive and send on the connection, waiting ones too.
    // Safe from another thread.
    void StopTransfers() { ShutdownSocket(); }
    void SetCertificateInfo(const SSecureSessionInfo* pInfo) override;
    INetworkError* SetAttribute(std::wstring& name, std::wstring& value) override;

    // The platform's socket library needs no start or stop here.
    static bool Initialize();
    static void Uninitialize();
    static std::string ConvertPortToStr(int port);

protected:
    CBaseSocket(int descriptor, int port, bool connected);

    INetworkError* MakeSocketBlocking();
    void CloseSocket();
    void ShutdownSocket();
    // Puts the time-out of SetTimeOut in force on a created descriptor.
    INetworkError* ApplyTimeOut();
    // Limits the receives, or the sends, that follow to wait (above 0).
    INetworkError* ApplyReceiveWait(std::chrono::milliseconds wait);
    INetworkError* ApplySendWait(std::chrono::milliseconds wait);
    // The receive and send waits in force on the descriptor (0: none);
    // -1 when not known.
    std::chrono::milliseconds ReceiveWait() const { return m_receiveWait; }
    std::chrono::milliseconds SendWait() const { return m_sendWait; }
    // The descriptor changed: the waits in force on it are not known.
    void ForgetWaits() { m_receiveWait = m_sendWait = std::chrono::milliseconds(-1); }

    int m_nSocket;
    int m_nPort;
    // For a listening socket: the descriptor has been created.
    bool m_bConnected;
    // Receive and send time-out in seconds; 0 waits without limit.
    int m_nTimeOutSeconds = 0;

private:
    // Sets the descriptor's receive or send wait unless it has it already.
    bool SetWait(int option, std::chrono::milliseconds wait);
    INetworkError* ApplyWait(int option, std::chrono::milliseconds wait);

    // The waits in force on the descriptor (-1: not known), so that a
    // request does not set them again and again.
    std::chrono::milliseconds m_receiveWait{-1};
    std::chrono::milliseconds m_sendWait{-1};
};
