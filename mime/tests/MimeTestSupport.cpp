/*
 * Gives the decoder tests their packages, their way of feeding them and a common form of result.
 * MakePackage writes the part sources to disk, lets a Python script build the package, and reads
 * back both the package and the parts expected from it. Run then starts a decoder, feeds it in
 * pieces, signals the end, waits and collects the output; Decode wraps that in a decoder of its
 * own. The thread helpers let a test see whether a decoder left threads behind.
 */
#include "MimeTestSupport.h"
#include "Polling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace mimetest
{
std::string TestFolder()
{
    // This is null outside a running test, so the function must be called from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Names of parameterised tests contain slashes, which would otherwise make subfolders.
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path folder = std::filesystem::path(TEST_WORK_DIR) / name;
    // This also clears leftovers of an earlier run. A second call in the same test empties the
    // folder again.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(unsigned seed, size_t size)
{
    // The standard fixes this generator's output, so a seed gives the same bytes on each run.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string XmlText(const std::string& root, size_t size)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " Name=\"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\">";
    // The size is a lower bound: the loop stops once the text reaches it, and the closing tag
    // comes on top. Each item carries the length so far, so no two items are alike.
    while (text.size() < size)
        text += "<Item Value=\"\xE2\x82\xAC " + std::to_string(text.size()) + "\"/>\n";
    return text + "</" + root + ">\n";
}

SPackage MakePackage(const std::string& folder, const std::vector<SPartSource>& parts, bool crlf, bool bodyOnly)
{
    std::string command = "/usr/bin/python3 " TEST_DATA_DIR "/make_package.py " + folder + "package " +
                          (crlf ? "crlf" : "lf") + (bodyOnly ? " --body-only" : "");
    for (size_t index = 0; index < parts.size(); ++index)
    {
        const std::string source = folder + "source" + std::to_string(index);
        WriteFile(source, parts[index].bytes);
        command += " " + parts[index].encoding + ":" + parts[index].subtype + ":" + source;
    }
    SPackage package;
    if (std::system(command.c_str()) != 0)
    {
        // A function that returns a value cannot use ASSERT, so the failure is recorded and an
        // empty package returned.
        ADD_FAILURE() << "could not make the package: " << command;
        return package;
    }
    package.bytes = ReadFile(folder + "package.mime");
    for (size_t index = 0; index < parts.size(); ++index)
        package.parts.push_back(ReadFile(folder + "package.part" + std::to_string(index)));
    return package;
}

void FeedPiece(COverlappedMimeUnpacker& unpacker, const char* bytes, size_t size)
{
    while (size > 0)
    {
        unsigned char* address = nullptr;
        unsigned long capacity = 0;
        // A refused buffer ends the feeding without a test failure; the caller judges the outcome
        // from the result.
        if (!unpacker.GrabNextWriteBuffer(address, capacity))
            return;
        // With buffers of 262144 bytes, a piece of 600000 goes in as 262144, 262144 and 75712.
        const size_t take = std::min<size_t>(size, capacity);
        std::copy(bytes, bytes + take, address);
        unpacker.ReleaseWriteBuffer(take);
        bytes += take;
        size -= take;
    }
}

SDecodeResult TakeResult(COverlappedMimeUnpacker& unpacker)
{
    SDecodeResult result;
    CMIMEParserOutput* output = unpacker.GetParserOutput();
    result.hasJMF = output->GetJMF(result.jmf);
    result.hasJDF = output->GetJDF(result.jdf);
    output->GetFileNames(result.fileNames);
    result.error = unpacker.IsError();
    result.errorCode = unpacker.GetErrorCode();
    return result;
}

SDecodeResult Decode(const std::string& cacheFolder, const std::string& bytes, size_t pieceSize, EFeed feed)
{
    COverlappedMimeUnpacker unpacker;
    unpacker.SetFileCacheFolder(cacheFolder);
    // Run collects the output before the decoder is shut down.
    SDecodeResult result = Run(unpacker, bytes, pieceSize, feed);
    unpacker.ShutDown();
    return result;
}

SDecodeResult Run(COverlappedMimeUnpacker& unpacker, const std::string& bytes, size_t pieceSize, EFeed feed)
{
    EXPECT_TRUE(unpacker.StartUp());
    EXPECT_TRUE(unpacker.SetupParserPipeline());
    // The last piece may be shorter: 250 bytes in pieces of 100 go as 100, 100 and 50. pieceSize
    // must not be 0, or the loop would not advance.
    for (size_t offset = 0; offset < bytes.size(); offset += pieceSize)
    {
        const size_t size = std::min(pieceSize, bytes.size() - offset);
        if (feed == EFeed::FEED)
            EXPECT_TRUE(unpacker.Feed(bytes.data() + offset, size));
        else
            FeedPiece(unpacker, bytes.data() + offset, size);
    }
    unpacker.SignalEndOfDataInput();
    EXPECT_TRUE(unpacker.WaitForDecodeFinish());
    return TakeResult(unpacker);
}

int ThreadCount()
{
    // Idle threads are kept for later packages; unless they end first they would count as left
    // behind.
    COverlappedMimeUnpacker::EndIdleThreads();
    // The kernel lists one entry per thread in this folder.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

bool ThreadsBackTo(int count)
{
    return WaitUntil([count] { return ThreadCount() == count; }, std::chrono::seconds(30));
}
} // namespace mimetest
