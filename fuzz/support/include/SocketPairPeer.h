#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace fuzzsupport
{

// Sends bytes over the connected descriptor, then closes its sending side,
// reading and dropping whatever comes meanwhile, until the other end
// closes; then closes the descriptor.
void TalkAndClose(int descriptor, const std::string& bytes);

// The client end of a connected socket pair: a thread of its own sends the
// given bytes, closes its sending side and reads what the server end
// answers until the server closes. The server end goes to the code under
// test, which must close it before the peer is destroyed.
class CSocketPairPeer
{
public:
    CSocketPairPeer(const uint8_t* data, size_t size);
    // Waits for the peer's thread.
    ~CSocketPairPeer();
    CSocketPairPeer(const CSocketPairPeer&) = delete;
    CSocketPairPeer& operator=(const CSocketPairPeer&) = delete;

    // The server's descriptor, for the caller to own; -1 when the pair
    // could not be made.
    int TakeServerDescriptor();

private:
    std::string m_request;
    int m_client = -1;
    int m_server = -1;
    std::thread m_thread;
};

} // namespace fuzzsupport
