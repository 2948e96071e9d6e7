/*
 * Tests what the decoder does when a package, the disk or the caller lets it down. Most tests
 * build a good package, spoil one condition, and check three things: the error code, which parts
 * still came through, and whether the thread count returns to what it was. Decoders are often put
 * in a block of their own so that they are destroyed before the threads are counted. Tests that
 * inspect files use a separate cache folder, because the test folder itself holds the package's
 * source files.
 */
#include "LogCapture.h"
#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using mimetest::SDecodeResult;
using mimetest::SPackage;

std::string NarrowText(const std::wstring& text)
{
    // Narrows character by character, which is right for ASCII paths.
    return std::string(text.begin(), text.end());
}

SPackage ThreePartPackage(const std::string& folder, size_t contentSize)
{
    return mimetest::MakePackage(folder, {{"8bit", "vnd.cip4-jmf+xml", mimetest::XmlText("JMF", 200)},
                                          {"8bit", "vnd.cip4-jdf+xml", mimetest::XmlText("JDF", 200)},
                                          {"binary", "pdf", mimetest::RandomBytes(5, contentSize)}});
}

TEST(MimeUnpackerFailure, MalformedPackagesEndCleanlyWithTheErrorReported)
{
    const std::string folder = mimetest::TestFolder();
    const SPackage package = ThreePartPackage(folder, 300000);
    // The two texts are a few hundred bytes each against 300000 of content, so the middle lies in
    // the content part.
    const size_t cut = package.bytes.size() / 2;
    struct SCase
    {
        const char* name;
        std::string bytes;
        // True if the case must report MIME_PARSER_ERROR. For the other case the test looks just
        // at what was decoded, not at the error flag.
        bool parseError;
    };
    const std::vector<SCase> cases = {
        {"cut off inside the content part", package.bytes.substr(0, cut), true},
        {"a header line of 1 MB", "Content-Type: multipart/related; boundary=" + std::string(1 << 20, 'b') + "\r\n\r\n",
         true},
        // The parse stops at once; the caller goes on feeding 2 MB.
        {"garbage after a broken header", "Content-Type: multipart/related\r\n\r\n" + std::string(2 << 20, 'x'), true},
        {"a body that is not multipart", "Content-Type: text/plain\r\n\r\n<JMF/>\r\n", false},
    };
    for (const SCase& malformed : cases)
    {
        SCOPED_TRACE(malformed.name);
        // Counted anew for each case, so that a thread left by one case is not blamed on the next.
        const int threadsBefore = mimetest::ThreadCount();
        // Decode also expects the wait for the finish to succeed, so a malformed package must
        // still come to an end.
        const SDecodeResult result = mimetest::Decode(folder, malformed.bytes, 65536);
        EXPECT_TRUE(mimetest::ThreadsBackTo(threadsBefore)) << "a thread was left behind";
        if (malformed.parseError)
        {
            EXPECT_TRUE(result.error);
            EXPECT_EQ(MIME_PARSER_ERROR, result.errorCode);
        }
        else
        {
            // The output stream hook drops bytes of a body that is not multipart, so "<JMF/>" does
            // not arrive as a JMF.
            EXPECT_FALSE(result.hasJMF);
            EXPECT_TRUE(result.fileNames.empty());
        }
    }
}

TEST(MimeUnpackerFailure, AMissingCacheFolderFailsEachContentPartAndKeepsTheTexts)
{
    const std::string folder = mimetest::TestFolder();
    const SPackage package = ThreePartPackage(folder, 1000);
    const int threadsBefore = mimetest::ThreadCount();
    SDecodeResult result;
    {
        COverlappedMimeUnpacker unpacker;
        // A missing folder is reported here but does not stop the package: Run expects the
        // pipeline to be set up all the same. The root folder is treated more strictly, as a later
        // test shows.
        EXPECT_FALSE(unpacker.SetFileCacheFolder(folder + "missing"));
        result = mimetest::Run(unpacker, package.bytes, 65536);
        unpacker.ShutDown();
    }
    EXPECT_TRUE(mimetest::ThreadsBackTo(threadsBefore));
    EXPECT_TRUE(result.error);
    // The parse itself went well; it is storing the content part that failed, hence the decoder's
    // code.
    EXPECT_EQ(MIME_DECODER_ERROR, result.errorCode);
    EXPECT_EQ(package.parts[0], result.jmf);
    EXPECT_EQ(package.parts[1], result.jdf);
    EXPECT_TRUE(result.fileNames.empty());
}

TEST(MimeUnpackerFailure, APartThatCannotBeWrittenWholeIsRemovedAndLaterPartsStillDecode)
{
    // Files may grow to 256 kB in this process: the first content part
    // fails in the middle, the second fits.
    const std::string folder = mimetest::TestFolder();
    // Made before the limit is set: the script would inherit it, and the package, with 1 MB as
    // base64, is larger than 256 kB.
    const SPackage package = mimetest::MakePackage(
        folder, {{"8bit", "vnd.cip4-jmf+xml", "<JMF/>"},
                 {"8bit", "vnd.cip4-jdf+xml", "<JDF/>"},
                 {"base64", "pdf", mimetest::RandomBytes(6, 1024 * 1024)},
                 {"binary", "pdf", mimetest::RandomBytes(7, 100000)}});
    const std::string cache = folder + "cache/";
    ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the decoder can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous = {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &previous));
    rlimit limited = previous;
    // The soft limit alone is lowered; the hard limit stays, so the old value can be restored
    // without privileges.
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
    const SDecodeResult result = mimetest::Decode(cache, package.bytes, 65536);
    ::setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_TRUE(result.error);
    EXPECT_EQ(MIME_DECODER_ERROR, result.errorCode);
    // The 1 MB part passes the limit of 262144 bytes and the part of 100000 does not, so one name
    // is left and it belongs to parts[3].
    ASSERT_EQ(1u, result.fileNames.size());
    // Compared as a bool so that a mismatch does not print 100000 binary bytes.
    EXPECT_TRUE(mimetest::ReadFile(NarrowText(result.fileNames[0])) == package.parts[3]);
    int filesInCache = 0;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        filesInCache += entry.is_regular_file() ? 1 : 0;
    // The failed part had already written up to the limit, so its partial file must have been
    // deleted.
    EXPECT_EQ(1, filesInCache) << "the failed part's file is still there";
}

TEST(MimeUnpackerFailure, TheRootFolderIsRefusedAndThePackageFails)
{
    for (const char* root : {"", "/", "/tmp/.."})
    {
        SCOPED_TRACE(root);
        CLogCapture log(0);
        const int threadsBefore = mimetest::ThreadCount();
        {
            COverlappedMimeUnpacker unpacker;
            EXPECT_FALSE(unpacker.SetFileCacheFolder(root));
            // The threads still start; the refusal takes effect when the pipeline is set up. They
            // must then be ended like those of a working decoder.
            ASSERT_TRUE(unpacker.StartUp());
            EXPECT_FALSE(unpacker.SetupParserPipeline());
            EXPECT_TRUE(unpacker.IsError());
            EXPECT_EQ(MIME_DECODER_ERROR, unpacker.GetErrorCode());
            unpacker.ShutDown();
        }
        EXPECT_TRUE(mimetest::ThreadsBackTo(threadsBefore));
        // The log must name the reason, since the error code is the same as for other decoder
        // failures.
        EXPECT_TRUE(log.Contains(L"root folder"));
    }
}

TEST(MimeUnpackerFailure, ShutDownEndsBothThreadsInEveryState)
{
    const std::string folder = mimetest::TestFolder();
    const SPackage package = ThreePartPackage(folder, 2 * 1024 * 1024);
    const std::string cache = folder + "cache/";
    ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
    const int threadsBefore = mimetest::ThreadCount();
    // Made only; started only; pipeline set up without data; cut off in
    // the JDF part; cut off in the content part with its ring full.
    for (size_t fed : {size_t(0), size_t(1), size_t(2), size_t(500), package.bytes.size() / 2})
    {
        SCOPED_TRACE(fed);
        {
            COverlappedMimeUnpacker unpacker;
            unpacker.SetFileCacheFolder(cache);
            if (fed > 0)
            {
                ASSERT_TRUE(unpacker.StartUp());
            }
            if (fed > 1)
            {
                ASSERT_TRUE(unpacker.SetupParserPipeline());
            }
            if (fed > 2)
                mimetest::FeedPiece(unpacker, package.bytes.data(), fed);
            // The end of the input was not signalled, so ShutDown has to release a parser still
            // waiting for data. Without a pipeline nothing was there to parse, and no error is
            // expected.
            unpacker.ShutDown();
            // A package that never ended could not be parsed.
            EXPECT_EQ(fed > 1, unpacker.IsError());
        }
        EXPECT_TRUE(mimetest::ThreadsBackTo(threadsBefore));
    }
    // The destructor shuts down a decoder that was never shut down.
    {
        COverlappedMimeUnpacker unpacker;
        unpacker.SetFileCacheFolder(cache);
        ASSERT_TRUE(unpacker.StartUp());
        ASSERT_TRUE(unpacker.SetupParserPipeline());
        // No ShutDown follows: leaving the block must end both threads while the package is
        // incomplete.
        mimetest::FeedPiece(unpacker, package.bytes.data(), 1000);
    }
    EXPECT_TRUE(mimetest::ThreadsBackTo(threadsBefore));
}

TEST(MimeUnpackerFailure, ACountBeyondTheLentBufferIsRefusedAndAddsNoBytes)
{
    const std::string folder = mimetest::TestFolder();
    const SPackage package = mimetest::MakePackage(folder, {{"7bit", "vnd.cip4-jmf+xml", "<JMF/>"}});
    COverlappedMimeUnpacker unpacker;
    unpacker.SetFileCacheFolder(folder);
    ASSERT_TRUE(unpacker.StartUp());
    ASSERT_TRUE(unpacker.SetupParserPipeline());
    // The refused buffer falls in the middle of the package, where a stray byte would spoil the
    // parse or the text.
    const size_t half = package.bytes.size() / 2;
    mimetest::FeedPiece(unpacker, package.bytes.data(), half);
    unsigned char* address = nullptr;
    unsigned long capacity = 0;
    ASSERT_TRUE(unpacker.GrabNextWriteBuffer(address, capacity));
    // The size of one ring buffer, 256 * 1024.
    EXPECT_EQ(262144u, capacity);
    // The buffer is filled with real bytes, so that they would show up if the refused count were
    // cut down to the capacity.
    std::fill(address, address + capacity, 'x');
    // One byte too many is refused, yet the loan ends with it: the release of 10 bytes after it
    // finds no buffer lent.
    EXPECT_FALSE(unpacker.ReleaseWriteBuffer(capacity + 1));
    EXPECT_FALSE(unpacker.ReleaseWriteBuffer(10)) << "no buffer is lent";
    // The next piece gets a new buffer and continues where the first half stopped.
    mimetest::FeedPiece(unpacker, package.bytes.data() + half, package.bytes.size() - half);
    unpacker.SignalEndOfDataInput();
    unpacker.WaitForDecodeFinish();
    const SDecodeResult result = mimetest::TakeResult(unpacker);
    EXPECT_FALSE(result.error);
    EXPECT_EQ("<JMF/>", result.jmf);
}

TEST(MimeUnpackerFailure, ATextPartPastItsLimitEndsThePackage)
{
    const std::string folder = mimetest::TestFolder();
    const std::string cache = folder + "cache/";
    ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
    const std::string small = mimetest::XmlText("JMF", 1000);
    // Above the limit of 200000 set below, while the small text is well within it.
    const std::string large = mimetest::XmlText("JDF", 300000);
    const std::string content = mimetest::RandomBytes(8, 100000);
    struct SCase
    {
        const char* name;
        std::vector<mimetest::SPartSource> parts;
        // A JMF that was complete before the refused part is kept; when the JMF is itself the
        // refused part there is none.
        bool hasJMF;
    };
    const std::vector<SCase> cases = {
        {"JMF part", {{"8bit", "vnd.cip4-jmf+xml", large}, {"8bit", "vnd.cip4-jdf+xml", small}, {"binary", "pdf", content}},
         false},
        {"base64 JDF part",
         {{"8bit", "vnd.cip4-jmf+xml", small}, {"base64", "vnd.cip4-jdf+xml", large}, {"binary", "pdf", content}},
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SPackage package = mimetest::MakePackage(folder, c.parts);
        COverlappedMimeUnpacker unpacker;
        unpacker.SetFileCacheFolder(cache);
        // Set before Run, so the limit is in place before the pipeline is set up.
        unpacker.SetTextPartLimit(200000);
        const SDecodeResult result = mimetest::Run(unpacker, package.bytes, 65536);
        unpacker.ShutDown();
        EXPECT_TRUE(result.error);
        EXPECT_EQ(MIME_DECODER_ERROR, result.errorCode);
        EXPECT_EQ(c.hasJMF, result.hasJMF);
        EXPECT_FALSE(result.hasJDF);
        EXPECT_TRUE(result.fileNames.empty()) << "a part after the refused one was decoded";
        // The PDF comes after the refused part, so its file must not have been made.
        EXPECT_TRUE(std::filesystem::is_empty(cache));
    }
    // At the limit a part is taken whole.
    const SPackage package = mimetest::MakePackage(folder, {{"8bit", "vnd.cip4-jmf+xml", small}});
    COverlappedMimeUnpacker unpacker;
    unpacker.SetFileCacheFolder(cache);
    // The limit is inclusive: a text of exactly this many bytes passes.
    unpacker.SetTextPartLimit(package.parts[0].size());
    const SDecodeResult result = mimetest::Run(unpacker, package.bytes, 65536);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(package.parts[0], result.jmf);
}
} // namespace
