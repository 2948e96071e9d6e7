// Decoding a 200 MB package (one binary content part, then one base64
// part) through the whole pipeline, against writing the same package bytes
// to a file with write(2), in the same run.
#include "OverlappedMimeUnpacker.h"
#include "jdf/Base64.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace
{
// Times two ways of consuming the same in-memory package: copying it into a
// COverlappedMimeUnpacker's write buffers, and writing it to a plain file in pieces of up to 256
// KB. Both put their output in one folder beside the executable and delete it with the clock
// paused, so each iteration starts without the last one's files. The decode also checks its output
// file's size, so a short result shows as an error and not as a speed. main brackets the runs with
// the wxWidgets start-up and the removal of the folder.
constexpr size_t CONTENT_BYTES = 200u << 20;
// The JMF server receives a body into the decoder's lent buffers, each
// filled whole: pieces of this size.
constexpr size_t PIECE_SIZE = 256 * 1024;
const char* const BOUNDARY = "----=_bench_7f3a9c1e5b2d4068";

// Ends in a slash because callers append a file name directly. Creating a folder that already
// exists is no error, so each benchmark may call this.
std::string CacheFolder()
{
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mime-bench-cache";
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

// The line break after the body belongs to the next MIME delimiter and not to the content, which
// is why the decoded file can be compared with CONTENT_BYTES exactly.
std::string Part(const char* type, const char* encoding, const std::string& body)
{
    return std::string("--") + BOUNDARY + "\r\nContent-Type: " + type + "\r\nContent-Transfer-Encoding: " + encoding +
           "\r\n\r\n" + body + "\r\n";
}

// Made once per encoding and kept for the whole run.
const std::string& Package(bool base64)
{
    // An empty string marks a package not built yet. The strings are static, so the returned
    // reference stays valid while both benchmarks use it.
    static std::string packages[2];
    std::string& package = packages[base64 ? 1 : 0];
    if (!package.empty())
        return package;
    // The fixed seed gives both encodings, and every run, the same content.
    std::mt19937_64 generator(42);
    std::string content(CONTENT_BYTES, '\0');
    // 209,715,200 is a multiple of 8, so 26,214,400 values fill the content exactly; with another
    // size the last bytes would stay zero.
    for (size_t offset = 0; offset + 8 <= content.size(); offset += 8)
    {
        const uint64_t value = generator();
        std::copy(reinterpret_cast<const char*>(&value), reinterpret_cast<const char*>(&value) + 8,
                  content.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    package = std::string("MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"") + BOUNDARY +
              "\"\r\n\r\n" + Part("application/vnd.cip4-jmf+xml", "8bit", "<JMF SenderID=\"bench\"/>") +
              Part("application/vnd.cip4-jdf+xml", "8bit", "<JDF ID=\"bench\"/>") +
              (base64 ? Part("application/pdf", "base64", JDF::BASE64Encoder().encodeBuffer(content))
                      : Part("application/pdf", "binary", content)) +
              "--" + BOUNDARY + "--\r\n";
    return package;
}

// Expects a flat folder: remove throws on a subfolder that is not empty.
void RemoveFiles(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
}

void BM_DecodePackage(benchmark::State& state)
{
    // Fetched before the timed loop, so building the package is never measured.
    const std::string& package = Package(state.range(0) != 0);
    const std::string folder = CacheFolder();
    for (auto _ : state)
    {
        // A new unpacker for each iteration, so its start-up and shutdown are part of the measured
        // time.
        COverlappedMimeUnpacker unpacker;
        unpacker.SetFileCacheFolder(folder);
        unpacker.StartUp();
        unpacker.SetupParserPipeline();
        for (size_t offset = 0; offset < package.size(); offset += PIECE_SIZE)
        {
            unsigned char* address = nullptr;
            unsigned long capacity = 0;
            if (!unpacker.GrabNextWriteBuffer(address, capacity))
                break;
            const size_t take = std::min({PIECE_SIZE, static_cast<size_t>(capacity), package.size() - offset});
            std::copy(package.data() + offset, package.data() + offset + take, address);
            unpacker.ReleaseWriteBuffer(take);
        }
        // The end of input must be signalled before the wait, and the output is queried only after
        // it, when decoding has finished.
        unpacker.SignalEndOfDataInput();
        unpacker.WaitForDecodeFinish();
        std::vector<std::wstring> files;
        // Only the PDF part is expected as a file, not the two small XML parts. The size test
        // comes before files[0] is touched. Copying the path character by character holds only for
        // plain ASCII paths.
        if (unpacker.IsError() || !unpacker.GetParserOutput()->GetFileNames(files) || files.size() != 1 ||
            std::filesystem::file_size(std::string(files[0].begin(), files[0].end())) != CONTENT_BYTES)
            state.SkipWithError("the package was not decoded whole");
        unpacker.ShutDown();
        state.PauseTiming();
        RemoveFiles(folder);
        state.ResumeTiming();
    }
    // Counts package bytes, not decoded ones: the base64 content alone is at least 279,620,268
    // characters for 209,715,200 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.size()));
}

void BM_WritePackageToFile(benchmark::State& state)
{
    const std::string& package = Package(state.range(0) != 0);
    const std::string file = CacheFolder() + "written.pdf";
    for (auto _ : state)
    {
        // Nothing here syncs the file, so the figure covers handing the bytes to the kernel, not
        // their arrival on the disk.
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t offset = 0; offset < package.size(); offset += PIECE_SIZE)
        {
            const size_t take = std::min(PIECE_SIZE, package.size() - offset);
            if (::write(descriptor, package.data() + offset, take) != static_cast<ssize_t>(take))
                state.SkipWithError("write failed");
        }
        ::close(descriptor);
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.size()));
}

// Argument 0: binary content part; 1: base64. Each decode runs next to
// its write, so that both meet the same load on the disk.
BENCHMARK(BM_WritePackageToFile)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Wall-clock time is needed because the calling thread's CPU time would leave out what it spends
// waiting in WaitForDecodeFinish.
BENCHMARK(BM_DecodePackage)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WritePackageToFile)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DecodePackage)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (!wx.IsOk())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(CacheFolder());
    return 0;
}
