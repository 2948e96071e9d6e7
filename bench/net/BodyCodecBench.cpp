// Throughput of the HTTP body codecs against zlib's one-call interface and a
// plain memcpy over the same bytes. The codecs run over an in-memory socket,
// so the figures show the codecs' own cost, not the kernel's.
//
//   build/bin/netstack_body_bench
//
// Compare bytes_per_second: PlainRead, ChunkedWrite and ChunkedRead against
// Memcpy; DeflateWrite against ZlibCompress; InflateRead (chunked transfer)
// against ZlibUncompress.

#include "NetTestHelpers.h"
#include "ScriptedSocket.h"
#include "TestMessage.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{

constexpr size_t BODY_SIZE = 10u << 20;

const std::string& Body()
{
    static const std::string body = MakeBody(BODY_SIZE);
    return body;
}

// Reads from a message kept elsewhere and counts what is written, so the
// figures hold no copies or allocations of the harness.
class CWireSocket : public CClientSocket
{
public:
    explicit CWireSocket(const std::string* wire = nullptr)
        : CClientSocket(std::wstring(), 0)
        , m_pWire(wire)
    {
    }

    INetworkError* Write(const char*, unsigned int length) override
    {
        m_nWritten += length;
        return nullptr;
    }

protected:
    INetworkError* Receive(char* buffer, unsigned int size, unsigned int& count) override
    {
        if (!m_pWire || m_nOffset >= m_pWire->size())
            return CNetworkError::MakeErrorCode(NET_PEER_SOCKET_CLOSED);
        count = static_cast<unsigned int>(std::min<size_t>(size, m_pWire->size() - m_nOffset));
        std::memcpy(buffer, m_pWire->data() + m_nOffset, count);
        m_nOffset += count;
        return nullptr;
    }

private:
    const std::string* m_pWire;
    size_t m_nOffset = 0;
    size_t m_nWritten = 0;
};

// The message a writer with these codings puts on the wire for the body.
std::string WrittenMessage(bool chunked, bool deflate)
{
    auto* socket = new CScriptedSocket();
    CTestMessage writer(socket);
    writer.SetCodings(chunked, deflate);
    NetworkErrorPtr(writer.WriteContent(Body(), "", CHttpUtility::CONTENT_MIME));
    return socket->Output();
}

void WriteMessage(bool chunked, bool deflate)
{
    CTestMessage writer(new CWireSocket());
    writer.SetCodings(chunked, deflate);
    NetworkErrorPtr(writer.WriteContent(Body(), "", CHttpUtility::CONTENT_MIME));
}

// Reads the message, handing the pieces on as a server does.
void ReadMessage(const std::string& wire, benchmark::State& state)
{
    CTestMessage reader(new CWireSocket(&wire));
    size_t received = 0;
    bool more = !NetworkErrorPtr(reader.ReadHeaders());
    std::string piece;
    while (more)
    {
        if (NetworkErrorPtr(reader.ReadContent(piece, more)))
            break;
        received += piece.size();
    }
    if (received != BODY_SIZE)
        state.SkipWithError("body did not arrive whole");
}

void Throughput(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BODY_SIZE));
}

void Memcpy(benchmark::State& state)
{
    std::string target(BODY_SIZE, '\0');
    for (auto _ : state)
    {
        std::memcpy(&target[0], Body().data(), BODY_SIZE);
        benchmark::ClobberMemory();
    }
    Throughput(state);
}

void ZlibCompress(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Compress(Body()));
    Throughput(state);
}

void ZlibUncompress(benchmark::State& state)
{
    const std::string compressed = Compress(Body());
    std::string target(BODY_SIZE, '\0');
    for (auto _ : state)
    {
        uLongf length = BODY_SIZE;
        uncompress(reinterpret_cast<Bytef*>(&target[0]), &length,
                   reinterpret_cast<const Bytef*>(compressed.data()), static_cast<uLong>(compressed.size()));
        benchmark::ClobberMemory();
    }
    Throughput(state);
}

void PlainWrite(benchmark::State& state)
{
    for (auto _ : state)
        WriteMessage(false, false);
    Throughput(state);
}

void PlainRead(benchmark::State& state)
{
    const std::string wire = WrittenMessage(false, false);
    for (auto _ : state)
        ReadMessage(wire, state);
    Throughput(state);
}

void ChunkedWrite(benchmark::State& state)
{
    for (auto _ : state)
        WriteMessage(true, false);
    Throughput(state);
}

void ChunkedRead(benchmark::State& state)
{
    const std::string wire = WrittenMessage(true, false);
    for (auto _ : state)
        ReadMessage(wire, state);
    Throughput(state);
}

void DeflateWrite(benchmark::State& state)
{
    for (auto _ : state)
        WriteMessage(false, true);
    Throughput(state);
}

void InflateRead(benchmark::State& state)
{
    const std::string wire = WrittenMessage(true, true);
    for (auto _ : state)
        ReadMessage(wire, state);
    Throughput(state);
}

} // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkedWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(InflateRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
