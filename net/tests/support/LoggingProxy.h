/*
 * Runs a proxy on its own thread that takes one client at a time: accept, read the request, log
 * its head, then tunnel or answer. The test's thread reads the log through Heads() under the
 * mutex. An open tunnel occupies the serving thread, so the next client, and the destructor's
 * join, wait until both directions have ended.
 */
#pragma once

#include "Loopback.h"
#include "RawHttp.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A loopback HTTP proxy that logs the header block of everything it gets.
// CONNECT host:port opens a tunnel to that port on the loopback interface,
// whatever the host; any other request it answers itself with 200 and the
// body "proxied".
class CLoggingProxy
{
public:
    CLoggingProxy()
        : m_thread([this] { Serve(); })
    {
    }

    ~CLoggingProxy()
    {
        // Set before the waking connection, so that the loop sees the flag when Accept returns and
        // does not treat that connection as a client.
        m_bStopping = true;
        m_listener.Connect();
        m_thread.join();
    }

    int Port() const { return m_listener.m_nPort; }
    bool Ready() const { return m_listener.Ready(); }
    std::vector<std::string> Heads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heads;
    }

private:
    void Serve()
    {
        while (m_listener.Ready() && !m_bStopping)
        {
            std::unique_ptr<ISocket> client = m_listener.Accept();
            if (!client || m_bStopping)
                continue;
            const std::string request = ReadRawRequest(client.get());
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Keeps the line end of the last header but not the blank line after it. A
                // connection that ended early gives an empty request and so logs an empty entry.
                m_heads.push_back(request.substr(0, request.find("\r\n\r\n") + 2));
            }
            if (request.rfind("CONNECT ", 0) == 0)
                Tunnel(client.get(), request);
            else
                Answer(client.get(), "HTTP/1.1 200 OK\r\ncontent-length:7\r\n\r\nproxied");
        }
    }

    static void Answer(ISocket* socket, const std::string& reply)
    {
        NetworkErrorPtr(socket->Write(reply.data(), static_cast<unsigned int>(reply.size())));
    }

    static void Tunnel(ISocket* client, const std::string& request)
    {
        // For "CONNECT host:8443 HTTP/1.1" the text after the first colon begins with "8443 ", and
        // the conversion stops at the space.
        const int port = std::stoi(request.substr(request.find(':') + 1));
        std::unique_ptr<ISocket> server(CNetStackInterface::GetInstance()->ConnectSocket(L"127.0.0.1", port, nullptr));
        if (NetworkErrorPtr(server->Connect()))
        {
            Answer(client, "HTTP/1.1 502 Bad Gateway\r\ncontent-length:0\r\n\r\n");
            return;
        }
        Answer(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        // Reads block, so each direction needs its own thread. The lambda borrows the locals by
        // reference; the join below keeps them alive until it is done.
        std::thread upstream([&] { Relay(client, server.get()); });
        Relay(server.get(), client);
        upstream.join();
    }

    // Copies from one end to the other until either fails.
    static void Relay(ISocket* from, ISocket* to)
    {
        char buffer[4096];
        for (;;)
        {
            unsigned int count = 0;
            if (NetworkErrorPtr(from->Read(buffer, sizeof(buffer), count)))
                break;
            if (NetworkErrorPtr(to->Write(buffer, count)))
                break;
        }
    }

    SListener m_listener;
    std::atomic<bool> m_bStopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    // Declared last so that it starts only after the listener, flag, mutex and log it uses have
    // been constructed.
    std::thread m_thread;
};
