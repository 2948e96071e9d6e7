#pragma once

#include "Loopback.h"
#include "TestMessage.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A loopback HTTPS server made of the facade's TLS listening socket: answers
// each request on a connection with its own body and counts the handshakes
// it accepted and refused.
class CTlsEchoServer
{
public:
    explicit CTlsEchoServer(const SSecureSessionInfo& info)
        : m_listener(&info)
        , m_thread([this] { Serve(); })
    {
    }

    ~CTlsEchoServer()
    {
        m_bStopping = true;
        // A plain connection wakes the blocked accept.
        m_listener.Connect();
        m_thread.join();
    }

    int Port() const { return m_listener.m_nPort; }
    bool Ready() const { return m_listener.Ready(); }
    int Accepted() const { return m_nAccepted; }
    int Refused() const { return m_nRefused; }

    // Waits up to five seconds until count handshakes were judged.
    bool WaitForHandshakes(int count) const
    {
        for (int i = 0; i < 500 && m_nAccepted + m_nRefused < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_nAccepted + m_nRefused >= count;
    }

    std::string LastBody() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strLastBody;
    }

private:
    void Serve()
    {
        while (m_listener.Ready() && !m_bStopping)
        {
            std::unique_ptr<ISocket> connection = m_listener.Accept();
            if (m_bStopping)
                break;
            if (!connection)
            {
                ++m_nRefused;
                continue;
            }
            ++m_nAccepted;
            CTestMessage message(connection.release(), "HTTP/1.1 200 OK\r\n");
            if (NetworkErrorPtr(message.ReadHeaders()))
                continue;
            std::string body;
            if (message.ReadBody(body))
                continue;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_strLastBody = body;
            }
            NetworkErrorPtr(message.WriteContent(body, "", CHttpUtility::CONTENT_JMF));
        }
    }

    SListener m_listener;
    std::atomic<bool> m_bStopping{false};
    std::atomic<int> m_nAccepted{0};
    std::atomic<int> m_nRefused{0};
    mutable std::mutex m_mutex;
    std::string m_strLastBody;
    std::thread m_thread;
};
