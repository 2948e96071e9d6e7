/*
 * Serves one request per connection on its own thread: record it, wait while held, send the
 * current reply, close. One mutex guards the reply, the hold flag and the recorded requests, and a
 * condition variable wakes a held reply on Release or on shutdown.
 */
#pragma once

#include "Loopback.h"
#include "RawHttp.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A loopback HTTP server that keeps the raw bytes of every request and
// answers each with a canned reply, the same until SetReply changes it.
// While held, a request is kept at once and its reply waits for Release.
class CRecordingServer
{
public:
    explicit CRecordingServer(std::string reply)
        : m_strReply(std::move(reply))
        , m_thread([this] { Serve(); })
    {
    }

    ~CRecordingServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex although it is atomic: otherwise the serving thread could find
            // it false, miss the notification and then sleep for good.
            m_bStopping = true;
        }
        m_released.notify_all();
        // The notification only frees a held reply; a thread blocked in Accept needs a connection
        // to wake it.
        m_listener.Connect();
        m_thread.join();
    }

    void SetReply(std::string reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strReply = std::move(reply);
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHeld = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bHeld = false;
        }
        m_released.notify_all();
    }
    int Port() const { return m_listener.m_nPort; }
    bool Ready() const { return m_listener.Ready(); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        while (m_listener.Ready() && !m_bStopping)
        {
            std::unique_ptr<ISocket> connection = m_listener.Accept();
            if (!connection || m_bStopping)
                continue;
            const std::string request = ReadRawRequest(connection.get());
            std::string reply;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                // Waiting gives up the mutex, so the test can meanwhile see the recorded request,
                // change the reply or release it.
                m_released.wait(lock, [this] { return !m_bHeld || m_bStopping; });
                // Copied after the wait, so a SetReply made during the hold applies to the held
                // request too. The copy lets the write run without the lock.
                reply = m_strReply;
            }
            NetworkErrorPtr(connection->Write(reply.data(), static_cast<unsigned int>(reply.size())));
        }
    }

    std::string m_strReply;
    SListener m_listener;
    std::atomic<bool> m_bStopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_bHeld = false;
    std::vector<std::string> m_requests;
    // Last member, so everything Serve uses exists before the thread starts.
    std::thread m_thread;
};
