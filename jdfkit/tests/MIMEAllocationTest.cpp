// Counts every operator new and delete of the process (this executable
// replaces them), so that objects the MIME reader loses on a failure show.
#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace
{
// Blocks now in use: up by one in new, down by one in delete. Atomic, as any thread may allocate,
// and initialised at compile time, so it is ready for allocations made before main.
std::atomic<long> g_liveAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would be taken for a failure below.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    ++g_liveAllocations;
    return memory;
}

void operator delete(void* memory) noexcept
{
    // Deleting null is allowed and was never counted, so it must not lower the count.
    if (!memory)
        return;
    --g_liveAllocations;
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    // Forwards to the plain form, so a block is counted down once whichever form is called.
    operator delete(memory);
}

namespace
{
// The body of a raw HTTP request.
std::string HttpBody(const std::string& request)
{
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::string HeaderValue(const std::string& request, const std::string& name)
{
    const size_t start = request.find(name + ": ");
    if (start == std::string::npos)
        return std::string();
    const size_t from = start + name.size() + 2;
    // from lies past the name, colon and space; the value runs to the end of its line.
    return request.substr(from, request.find("\r\n", from) - from);
}
} // namespace

TEST(MIMEAllocationTest, APackageRefusedInAPartsHeadersLosesNothing)
{
    std::vector<std::string> packages = {
        "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nno colon\r\n\r\nx\r\n--b--",
        "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n: empty name\r\n\r\nx\r\n--b--",
        "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-ID: <a>\r\n",
    };
    for (const auto& entry : std::filesystem::directory_iterator(REGRESSION_DIR))
    {
        if (entry.path().extension() != ".http")
            continue;
        const std::string request = ReadFile(entry.path().string());
        // The parser expects a message that begins with its own headers, so the Content-Type is
        // put back in front of the body.
        packages.push_back("Content-Type: " + HeaderValue(request, "Content-Type") + "\r\n\r\n" + HttpBody(request));
    }
    for (const std::string& package : packages)
    {
        // Taken once the package exists and compared after the inner block has destroyed the
        // parser, message and stream, so what remains was lost.
        const long before = g_liveAllocations.load();
        {
            JDF::MIMEMessage message;
            RecordingFactory factory(message);
            JDF::MIMEParser parser(&factory, &message, true);
            PieceInputStream in(package, 7);
            EXPECT_THROW(parser.parseEntireMessage(in), JDF::MIMEException) << package;
        }
        EXPECT_EQ(g_liveAllocations.load(), before) << package;
    }
}
