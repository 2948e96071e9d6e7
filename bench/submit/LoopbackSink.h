#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// The floor of a submission's bytes: a server on a free 127.0.0.1 port that
// reads each connection's bytes into one 256 kB buffer and drops them,
// answers "HTTP/1.1 200 OK" once it has read the count it was told, and
// closes the connection.
class CLoopbackSink
{
public:
    CLoopbackSink();
    ~CLoopbackSink();
    CLoopbackSink(const CLoopbackSink&) = delete;
    CLoopbackSink& operator=(const CLoopbackSink&) = delete;

    // 0 when the sink could not listen.
    int Port() const { return m_port; }
    // Bytes each later connection sends before it waits for the answer.
    void Expect(size_t bytes) { m_expected = bytes; }

private:
    void Serve();
    void Drain(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<size_t> m_expected{0};
    std::atomic<bool> m_stopping{false};
    // Taken once, so that no connection pays for its pages.
    std::vector<char> m_piece = std::vector<char>(256 * 1024);
    std::thread m_thread;
};
