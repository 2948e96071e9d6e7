#pragma once

#include <string>
#include <thread>

namespace fuzzsupport
{

// A server the code under test reaches over TCP: a listening socket on
// 127.0.0.1 that the sandbox lets this process connect to. Answer serves
// the next connection with the given bytes, as a server's answer, while
// what the client sends is read and dropped; the connection ends once the
// client closes it.
class CLoopbackResponder
{
public:
    CLoopbackResponder();
    ~CLoopbackResponder();
    CLoopbackResponder(const CLoopbackResponder&) = delete;
    CLoopbackResponder& operator=(const CLoopbackResponder&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" with scheme in place of "http".
    std::string Url(const std::string& scheme = "http") const;
    // Serves the next connection (waiting at most 10 s for it) with bytes.
    void Answer(const std::string& bytes);
    // Waits until that connection has ended, or none came.
    void Finish();

private:
    int m_listener = -1;
    int m_port = 0;
    std::string m_bytes;
    std::thread m_thread;
};

} // namespace fuzzsupport
