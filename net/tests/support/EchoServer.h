#pragma once

#include "Loopback.h"
#include "TestMessage.h"

#include <atomic>
#include <thread>

// A loopback HTTP server that answers every request with its own body,
// in the codings of the request, for as long as the peer keeps the
// connection alive.
class CEchoServer
{
public:
    CEchoServer()
        : m_thread([this] { Serve(); })
    {
    }

    ~CEchoServer()
    {
        m_bStopping = true;
        m_listener.Connect(); // wakes the blocked accept
        m_thread.join();
    }

    int Port() const { return m_listener.m_nPort; }
    bool Ready() const { return m_listener.Ready(); }
    int Requests() const { return m_nRequests; }

private:
    void Serve()
    {
        while (m_listener.Ready() && !m_bStopping)
        {
            std::unique_ptr<ISocket> connection = m_listener.Accept();
            if (!connection || m_bStopping)
                continue;
            CTestMessage message(connection.release(), "HTTP/1.1 200 OK\r\n");
            do
            {
                message.ResetParameters();
                if (NetworkErrorPtr(message.ReadHeaders()))
                    break;
                std::string body;
                if (message.ReadBody(body))
                    break;
                ++m_nRequests;
                if (NetworkErrorPtr(message.WriteContent(body, "", CHttpUtility::CONTENT_JMF)))
                    break;
            } while (message.KeepAlive());
        }
    }

    SListener m_listener;
    std::atomic<bool> m_bStopping{false};
    std::atomic<int> m_nRequests{0};
    std::thread m_thread;
};
