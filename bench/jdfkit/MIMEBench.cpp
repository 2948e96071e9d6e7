// Reader throughput on a 200 MB binary package and a 200 MB base64 one,
// against scanning the same bytes for the delimiter with memchr alone.
#include "MemoryInputStream.h"
#include "jdf/JDF.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace
{

// Base64 text has no underscore, so this can't turn up within an encoded body.
const std::string kBoundary = "=_Part_bench_4f9c2a7d1e";
constexpr size_t kPackageSize = 200u * 1024 * 1024;
constexpr size_t kParts = 4;

// The fixed seed gives the same bytes on each run. Bytes are filled eight at a time, and a rest of
// fewer than eight would stay zero; both sizes used here are multiples of eight.
std::string RandomBytes(size_t size)
{
    std::string bytes(size, '\0');
    std::mt19937_64 random(42);
    for (size_t i = 0; i + 8 <= size; i += 8)
    {
        const uint64_t value = random();
        std::memcpy(&bytes[i], &value, 8);
    }
    return bytes;
}

std::string Package(bool base64)
{
    std::string package = "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"" + kBoundary + "\"\r\n\r\n";
    package.reserve(kPackageSize + 4096);
    // Base64 makes four characters of three bytes, so the payload is cut to three quarters:
    // 39,321,600 bytes become 52,428,800 characters, a quarter of the package, before any line
    // breaks. Both packages thus come out at about the same size.
    const size_t payload = base64 ? kPackageSize / kParts / 4 * 3 : kPackageSize / kParts;
    const std::string bytes = RandomBytes(payload);
    const std::string body = base64 ? JDF::BASE64Encoder().encodeBuffer(bytes) : bytes;
    for (size_t i = 0; i < kParts; ++i)
    {
        package += "--" + kBoundary + "\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: ";
        package += base64 ? "base64" : "binary";
        package += "\r\nContent-ID: <part" + std::to_string(i) + ">\r\n\r\n" + body + "\r\n";
    }
    // The two hyphens after the boundary mark the end of the last part.
    return package + "--" + kBoundary + "--\r\n";
}

// Counts the bytes delivered and drops them.
class CountingFactory : public JDF::MIMEResourceFactory, public JDF::MIMEResource, public JDF::OutputStream
{
public:
    // Each part gets a resource of its own, but their streams all count into this one factory.
    JDF::MIMEResource* createResource(const JDF::WString&) override { return new Forward(*this); }
    JDF::InputStream* getInputStream() override { return nullptr; }
    JDF::OutputStream* getOutputStream() override { return nullptr; }
    void write(const char*, int length) override { m_bytes += static_cast<size_t>(length); }

    size_t m_bytes = 0;

private:
    struct Forward : JDF::MIMEResource
    {
        explicit Forward(CountingFactory& owner) : m_owner(owner) {}
        JDF::InputStream* getInputStream() override { return nullptr; }
        JDF::OutputStream* getOutputStream() override { return new Sink(m_owner); }
        CountingFactory& m_owner;
    };
    // Passes the length on to the factory's write, so m_bytes is the sum over the parts, counted
    // as the parser delivers them.
    struct Sink : JDF::OutputStream
    {
        explicit Sink(CountingFactory& owner) : m_owner(owner) {}
        void write(const char* bytes, int length) override { m_owner.write(bytes, length); }
        CountingFactory& m_owner;
    };
};

// Made on first use, so a run limited to the other package doesn't spend the time and memory on
// this one.
const std::string& Binary()
{
    static const std::string package = Package(false);
    return package;
}

const std::string& Base64()
{
    static const std::string package = Package(true);
    return package;
}

void Reader(benchmark::State& state, const std::string& (*package)())
{
    // Fetched before the loop, which keeps the building of the package out of the measured time.
    const std::string& bytes = package();
    for (auto _ : state)
    {
        JDF::MIMEMessage message;
        CountingFactory factory;
        JDF::MIMEParser parser(&factory, &message, true);
        // The stream can't be rewound, so each round reads through a new one.
        MemoryInputStream in(bytes);
        parser.parseEntireMessage(in);
        benchmark::DoNotOptimize(factory.m_bytes);
    }
    // Counts the bytes of the package as read, not those delivered; for base64 the latter are
    // fewer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Every line break followed by the delimiter, found with memchr.
void MemchrScan(benchmark::State& state, const std::string& (*package)())
{
    const std::string& bytes = package();
    const std::string delimiter = "--" + kBoundary;
    for (auto _ : state)
    {
        size_t found = 0;
        const char* at = bytes.data();
        const char* end = bytes.data() + bytes.size();
        // After a line break at the very end, at equals end; memchr then searches zero bytes and
        // gives null, which ends the loop.
        while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr)
        {
            ++at;
            // The length is checked first, so that memcmp doesn't read past the end. The closing
            // delimiter begins with the same text and counts too: four parts give five.
            if (static_cast<size_t>(end - at) >= delimiter.size() && std::memcmp(at, delimiter.data(), delimiter.size()) == 0)
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK_CAPTURE(Reader, Binary200MB, Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemchrScan, Binary200MB, Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reader, Base64_200MB, Base64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemchrScan, Base64_200MB, Base64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
