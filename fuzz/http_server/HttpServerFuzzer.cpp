// The server end of an HTTP/1.1 connection: the input arrives through a
// socket pair as one peer's bytes (request lines, headers, plain, chunked
// and deflate-coded bodies, several requests on a kept connection) and is
// read by the request loop of a JMF connection: read a request, answer it,
// go on while the peer keeps the connection.

#include "FuzzConfiguration.h"
#include "FuzzSandbox.h"
#include "SilentLog.h"
#include "SocketPairPeer.h"

#include "ClientSocket.h"
#include "HttpListener.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

// Takes every body (a package's through rooms it lends); refuses two
// paths and, on request, a body.
class CBodyCollector : public IHttpOutputCallback
{
public:
    bool ProcessMimeContent(const std::string& piece, bool more) override { return Take(piece, more); }
    bool ProcessTextContent(const std::string& piece, bool more) override { return Take(piece, more); }
    // A small room, so that bodies fill many.
    bool LendMimeRoom(char*& room, size_t& size) override
    {
        room = m_room;
        size = sizeof(m_room);
        return true;
    }
    bool ProcessMimeRoom(size_t count, bool more) override { return Take(std::string(m_room, count), more); }
    ERequestCheck IsRequestValid(const SHttpReqParameters& parameters) override
    {
        m_refuseBody = parameters.m_strPath == "/refuse";
        if (parameters.m_strPath == "/unknown")
            return REQUEST_DEVICE_NOT_FOUND;
        return parameters.m_strPath == "/unchecked" ? REQUEST_NOT_CHECKED : REQUEST_VALID;
    }

    const std::string& Body() const { return m_body; }

private:
    bool Take(const std::string& piece, bool)
    {
        m_body += piece;
        return !m_refuseBody;
    }

    bool m_refuseBody = false;
    std::string m_body;
    char m_room[7];
};

// Small bounds, so that inputs reach them.
void Configure()
{
    fuzzsupport::SilenceLog();
    fuzzsupport::OpenConfiguration({{"Http/MaxHeaderLineLength", 256},
                                    {"Http/MaxHeaderLines", 24},
                                    {"Http/MaxTextBodySize", 65536},
                                    {"Http/MaxChunkSize", 4096},
                                    {"Http/MaxInflatedSize", 1 << 20}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = (Configure(), true);
    (void)configured;
    fuzzsupport::CGuardedInput guard;
    fuzzsupport::CSocketPairPeer peer(data, size);
    const int descriptor = peer.TakeServerDescriptor();
    if (descriptor == -1)
        return 0;
    CHttpListener listener(new CClientSocket(descriptor));
    for (;;)
    {
        CBodyCollector collector;
        NetworkErrorPtr error(listener.ReadRequest(&collector));
        if (error && error->GetErrorCode() == NET_PEER_SOCKET_CLOSED)
            break;
        NetworkErrorPtr sent(listener.SendResponse(error ? listener.GetStatusString() : collector.Body()));
        if (sent || !listener.KeepAlive())
            break;
    }
    return 0;
}
