/*
 * Tests that good packages come out exactly as they went in, whatever the piece size, encoding,
 * line ends or order of events. Most tests build a package, decode it and give both to
 * ExpectPackageDecoded, which compares texts and cache files with what Python read back. The
 * process-wide name counter and the threads kept between packages are shared state, so several
 * tests steer or measure them: one drives the counter to its wrap, others count threads or the
 * ring memory of idle pairs. Each test starts from a folder of its own.
 */
#include "CacheFile.h"
#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace
{
using mimetest::SDecodeResult;
using mimetest::SPackage;
using mimetest::SPartSource;

std::string Narrow(const std::wstring& text)
{
    // Enough for the ASCII paths used here.
    return std::string(text.begin(), text.end());
}

// JMF and JDF texts exact, one cache file per further part, byte-identical
// to what Python reads back, named by the rule with counter values that
// follow each other, mode 0640.
void ExpectPackageDecoded(const std::string& folder, const SPackage& package, const SDecodeResult& result)
{
    EXPECT_FALSE(result.error) << result.errorCode;
    // Fatal, because the comparisons below mean nothing without a JMF.
    ASSERT_TRUE(result.hasJMF);
    EXPECT_EQ(package.parts[0], result.jmf);
    if (package.parts.size() > 1)
    {
        ASSERT_TRUE(result.hasJDF);
        EXPECT_EQ(package.parts[1], result.jdf);
    }
    // The first two parts are texts and the rest become files. The sizes are unsigned, so 1 - 2
    // would wrap to a huge count without this test.
    const size_t files = package.parts.size() > 2 ? package.parts.size() - 2 : 0;
    ASSERT_EQ(files, result.fileNames.size());
    // The dots of the folder are escaped, since the test folder is named "suite.test" and a bare
    // dot would match any character. The ending is .pdf whatever the part's subtype, TIFF
    // included.
    const std::regex rule(std::regex_replace(folder, std::regex("[.]"), "\\.") + "[0-9]+_([0-9]+)\\.pdf");
    int previousCounter = -1;
    for (size_t index = 0; index < files; ++index)
    {
        const std::string name = Narrow(result.fileNames[index]);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, rule)) << name;
        const int counter = std::stoi(match[1].str());
        // After 60000 comes 0: (60000 + 1) % 60001 = 0. The first file has no predecessor to
        // compare with. The check holds only while no other decoder takes counter values between
        // these files.
        EXPECT_TRUE(previousCounter < 0 || (previousCounter + 1) % 60001 == counter) << counter;
        previousCounter = counter;
        // Compared as a bool, so that a failure names the part and does not print its bytes.
        EXPECT_TRUE(mimetest::ReadFile(name) == package.parts[index + 2]) << "part " << index + 2 << " differs";
        struct stat status = {};
        ASSERT_EQ(0, ::stat(name.c_str(), &status));
        EXPECT_EQ(0640u, status.st_mode & 07777);
    }
}

std::vector<SPartSource> Parts(const std::string& contentEncoding, size_t contentSize)
{
    // The texts contain characters outside ASCII, so they go as 8bit unless the whole package is
    // base64.
    const std::string textEncoding = contentEncoding == "base64" ? "base64" : "8bit";
    // Three content parts follow the two texts, and the last is empty: it must still give a cache
    // file, of zero bytes. With contentSize 100 the others hold 9 + 100 and 33 bytes.
    return {{textEncoding, "vnd.cip4-jmf+xml", mimetest::XmlText("JMF", 600)},
            {textEncoding, "vnd.cip4-jdf+xml", mimetest::XmlText("JDF", 3000)},
            {contentEncoding, "pdf", "%PDF-1.4\n" + mimetest::RandomBytes(1, contentSize)},
            {contentEncoding, "tiff", mimetest::RandomBytes(2, contentSize / 3)},
            {contentEncoding, "octet-stream", ""}};
}

struct SFeedCase
{
    const char* name;
    const char* encoding;
    bool crlf;
    // True for a package that starts at its first boundary, without the message headers.
    bool bodyOnly;
    size_t contentSize;
    std::vector<size_t> pieceSizes;
};

TEST(MimeUnpacker, DecodesPackagesFedInPiecesOfAnySize)
{
    // Pieces of 1 byte split each boundary, header and base64 group; 65536 is more than these
    // packages hold, so they arrive in one piece. The odd sizes put the cuts at changing places.
    const std::vector<SFeedCase> cases = {
        {"binary", "binary", true, false, 20000, {1, 7, 4096, 65536, 200000}},
        {"base64", "base64", true, false, 20000, {1, 7, 65536}},
        {"7bit text parts", "7bit", true, false, 5000, {13, 65535}},
        {"LF line ends", "base64", false, false, 20000, {5, 65537}},
        {"HTTP body without headers", "binary", true, true, 20000, {3, 65536}},
    };
    for (const SFeedCase& feed : cases)
    {
        SCOPED_TRACE(feed.name);
        // Called once per case, which empties the folder. Otherwise a cache folder such as
        // "cache1-lent" would still exist from the case before and mkdir would fail.
        const std::string folder = mimetest::TestFolder();
        const SPackage package = mimetest::MakePackage(folder, Parts(feed.encoding, feed.contentSize), feed.crlf,
                                                       feed.bodyOnly);
        for (size_t pieceSize : feed.pieceSizes)
        {
            // Lent buffers go on partly filled, one or more to a piece, while Feed packs pieces
            // together; both must give the same parts.
            for (mimetest::EFeed way : {mimetest::EFeed::LENT_BUFFERS, mimetest::EFeed::FEED})
            {
                const std::string name =
                    std::to_string(pieceSize) + (way == mimetest::EFeed::FEED ? "-fed" : "-lent");
                SCOPED_TRACE("pieces of " + name);
                const std::string cache = folder + "cache" + name + "/";
                ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
                ExpectPackageDecoded(cache, package, mimetest::Decode(cache, package.bytes, pieceSize, way));
            }
        }
    }
}

TEST(MimeUnpacker, PackagesMuchLargerThanBothRingsDecodeWhole)
{
    const std::string folder = mimetest::TestFolder();
    // Each ring holds 8 * 256 kB = 2 MB and each content part is 4 MB, so the package can pass
    // only if parser and decoder empty the rings while feeding goes on.
    const SPackage package =
        mimetest::MakePackage(folder, {{"8bit", "vnd.cip4-jmf+xml", mimetest::XmlText("JMF", 200)},
                                       {"8bit", "vnd.cip4-jdf+xml", mimetest::XmlText("JDF", 200)},
                                       {"binary", "pdf", mimetest::RandomBytes(3, 4 * 1024 * 1024)},
                                       {"base64", "pdf", mimetest::RandomBytes(4, 4 * 1024 * 1024)}});
    ExpectPackageDecoded(folder, package, mimetest::Decode(folder, package.bytes, 30011));
}

TEST(MimeUnpacker, TheProcessCounterInCacheFileNamesWrapsAfterSixtyThousand)
{
    const std::string folder = mimetest::TestFolder();
    const SPackage package = mimetest::MakePackage(folder, Parts("binary", 100));
    // Draws values until 59999 has been handed out, so the next one is 60000. Wherever the counter
    // stood before, one round of 60001 values is enough.
    while (CCacheFileCounter::Process().Next() != CCacheFileCounter::MAX_VALUE - 1)
    {
    }
    // Nothing else may take a cache file name between the loop and this call, or the expected
    // values shift.
    const SDecodeResult result = mimetest::Decode(folder, package.bytes, 65536);
    ExpectPackageDecoded(folder, package, result);
    ASSERT_EQ(3u, result.fileNames.size());
    const std::wregex counter(L".*_([0-9]+)\\.pdf");
    std::vector<std::wstring> values;
    // The first group is greedy, so it runs to the last underscore, and what remains is the
    // counter.
    for (const std::wstring& name : result.fileNames)
        values.push_back(std::regex_replace(name, counter, L"$1"));
    // Three content parts straddle the wrap.
    EXPECT_EQ((std::vector<std::wstring>{L"60000", L"0", L"1"}), values);
}

TEST(MimeUnpacker, AJmfAloneGivesNoJdfAndNoFiles)
{
    const std::string folder = mimetest::TestFolder();
    const SPackage package =
        mimetest::MakePackage(folder, {{"7bit", "vnd.cip4-jmf+xml", "<JMF SenderID=\"front\"/>\n"}});
    const SDecodeResult result = mimetest::Decode(folder, package.bytes, 100);
    ExpectPackageDecoded(folder, package, result);
    std::string jdf = "unchanged";
    // ExpectPackageDecoded skips the JDF for a package of one part, so its absence is checked
    // here.
    EXPECT_FALSE(result.hasJDF);
    COverlappedMimeUnpacker unused;
    // A decoder that was not even started answers false and leaves the caller's string alone.
    EXPECT_FALSE(unused.GetParserOutput()->GetJDF(jdf));
    EXPECT_EQ("unchanged", jdf);
    EXPECT_TRUE(result.fileNames.empty());
}

TEST(MimeUnpacker, PackagesDecodedAtTheSameTimeKeepTheirPartsApart)
{
    const std::string folder = mimetest::TestFolder();
    std::vector<SPackage> packages;
    for (unsigned seed = 0; seed < 3; ++seed)
    {
        // MakePackage uses fixed file names, so packages made into one folder would overwrite each
        // other's sources.
        const std::string source = folder + "source" + std::to_string(seed) + "/";
        ASSERT_EQ(0, ::mkdir(source.c_str(), 0755));
        // The seed goes into the JMF's root name and into both contents, so a part that strays
        // into another package shows up as a difference.
        packages.push_back(mimetest::MakePackage(
            source, {{"8bit", "vnd.cip4-jmf+xml", mimetest::XmlText("JMF" + std::to_string(seed), 100)},
                     {"8bit", "vnd.cip4-jdf+xml", mimetest::XmlText("JDF", 100)},
                     {"base64", "pdf", mimetest::RandomBytes(10 + seed, 300000)},
                     {"binary", "pdf", mimetest::RandomBytes(20 + seed, 200000)}}));
    }
    const std::string cache = folder + "cache/";
    ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
    // Sized before the threads start: each writes its own element, and the vector must not move
    // meanwhile.
    std::vector<SDecodeResult> results(packages.size());
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop changes it while the threads run.
    for (size_t index = 0; index < packages.size(); ++index)
        threads.emplace_back([&, index] { results[index] = mimetest::Decode(cache, packages[index].bytes, 4096); });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::wstring> names;
    for (size_t index = 0; index < packages.size(); ++index)
    {
        // The helper is not used here: the three decoders draw from one counter, so the values
        // within a package need not follow each other.
        EXPECT_EQ(packages[index].parts[0], results[index].jmf);
        ASSERT_EQ(2u, results[index].fileNames.size());
        for (size_t file = 0; file < 2; ++file)
            EXPECT_TRUE(mimetest::ReadFile(Narrow(results[index].fileNames[file])) == packages[index].parts[file + 2]);
        names.insert(results[index].fileNames.begin(), results[index].fileNames.end());
    }
    // Two files from each of three packages in one cache folder; a shared name would make the set
    // smaller.
    EXPECT_EQ(6u, names.size());
}

TEST(MimeUnpacker, JmfAndJdfTextsKeepTheirBytes)
{
    const std::string folder = mimetest::TestFolder();
    const std::string jdf = "<JDF DescriptiveName=\"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x96\xA8\"/>";
    // The byte E9 on its own is not valid UTF-8, so a conversion on the way would change or reject
    // it.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><JMF DeviceID=\"Caf\xE9\"/>";
    const SPackage package =
        mimetest::MakePackage(folder, {{"8bit", "vnd.cip4-jmf+xml", latin1}, {"base64", "vnd.cip4-jdf+xml", jdf}});
    // Pieces of one byte split each multi-byte character across pieces.
    const SDecodeResult result = mimetest::Decode(folder, package.bytes, 1);
    EXPECT_EQ(latin1, result.jmf);
    EXPECT_EQ(jdf, result.jdf);
}

// Every byte value as "=XX", lines ended by soft breaks, as an encoder
// writes a part that is not text.
std::string QuotedPrintableOfEveryByte()
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int value = 0; value < 256; ++value)
    {
        // High digit first: 173 becomes "=AD".
        text += std::string("=") + hex[value / 16] + hex[value % 16];
        // 25 values take 75 characters, and the "=" of the soft break makes 76, the longest line
        // the encoding allows. The last six values, 250 to 255, stay on an unbroken line.
        if (value % 25 == 24)
            text += "=\r\n";
    }
    return text;
}

TEST(MimeUnpacker, QuotedPrintablePartsYieldTheirDecodedBytes)
{
    const std::string folder = mimetest::TestFolder();
    const std::string jmf = "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" Version=\"1.7\"/>";
    // The line end belongs to the text: the package has two before the boundary, and just the
    // second is part of the boundary.
    const std::string jdf = "<JDF ID=\"n1\" JobID=\"Caf\xC3\xA9\" Status=\"Waiting\"/>\r\n";
    std::string allBytes;
    for (int value = 0; value < 256; ++value)
        allBytes += static_cast<char>(value);
    // The encoding is spelled in two cases, and the JDF has a soft break inside its tag and blanks
    // at a line's end; the break joins the lines and the blanks are dropped.
    const std::string package =
        "--b\r\nContent-Type: application/vnd.cip4-jmf+xml\r\nContent-Transfer-Encoding: Quoted-Printable\r\n\r\n"
        "<JMF xmlns=3D\"http://www.CIP4.org/JDFSchema_1_1\" Version=3D\"1.7\"/>\r\n"
        "--b\r\nContent-Type: application/vnd.cip4-jdf+xml\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "<JDF ID=3D\"n1\" JobID=3D\"Caf=C3=A9\" =\r\nStatus=3D\"Waiting\"/>  \r\n\r\n"
        "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
        QuotedPrintableOfEveryByte() + "\r\n--b--\r\n";
    // Pieces of 1 and 7 bytes cut through "=XX" groups and soft breaks, so decoding has to carry a
    // half-read group over to the next piece.
    for (size_t piece : {size_t(1), size_t(7), size_t(65536)})
    {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const std::string cache = folder + "cache" + std::to_string(piece) + "/";
        ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
        const SDecodeResult result = mimetest::Decode(cache, package, piece);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(jmf, result.jmf);
        EXPECT_EQ(jdf, result.jdf);
        ASSERT_EQ(1u, result.fileNames.size());
        // Includes zero bytes, CR and LF, which must arrive without being taken for line ends.
        EXPECT_TRUE(mimetest::ReadFile(Narrow(result.fileNames[0])) == allBytes);
    }
}

TEST(MimeUnpacker, ThreadsServeOnePackageAfterAnotherAndNothingOfOneReachesTheNext)
{
    const std::string folder = mimetest::TestFolder();
    const std::string cache = folder + "cache/";
    ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
    const SPackage good = mimetest::MakePackage(folder, Parts("base64", 200000));
    const std::string cut = good.bytes.substr(0, good.bytes.size() / 2);
    // The JMF of at least 3000 bytes is refused under the limit of 1000 set below. It reuses the
    // same folder, which is fine because the good package is already in memory.
    const std::string refused = mimetest::MakePackage(folder, {{"8bit", "vnd.cip4-jmf+xml", mimetest::XmlText("JMF", 3000)},
                                                               {"8bit", "vnd.cip4-jdf+xml", "<JDF/>"}})
                                    .bytes;
    const int threadsBefore = mimetest::ThreadCount();
    ExpectPackageDecoded(cache, good, mimetest::Decode(cache, good.bytes, 4096, mimetest::EFeed::FEED));
    // Counted directly: ThreadCount would end the idle threads whose reuse is being tested.
    const int threadsInUse = static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                            std::filesystem::directory_iterator()));
    // After a package cut off in its middle (without and with its end),
    // one whose text part went past its limit and one never fed, the same
    // threads decode the next package exactly.
    for (int round = 0; round < 3; ++round)
    {
        {
            // This package is cancelled in its middle without its end being signalled.
            COverlappedMimeUnpacker unpacker;
            unpacker.SetFileCacheFolder(cache);
            ASSERT_TRUE(unpacker.StartUp());
            ASSERT_TRUE(unpacker.SetupParserPipeline());
            ASSERT_TRUE(unpacker.Feed(cut.data(), cut.size()));
            unpacker.CleanupOnCancel();
        }
        // The same bytes again, now with the end signalled, which must be reported as an error.
        EXPECT_TRUE(mimetest::Decode(cache, cut, 65536).error);
        {
            COverlappedMimeUnpacker limited;
            limited.SetFileCacheFolder(cache);
            limited.SetTextPartLimit(1000);
            EXPECT_TRUE(mimetest::Run(limited, refused, 4096, mimetest::EFeed::FEED).error);
        }
        {
            // Made and destroyed without being started; it must not disturb the waiting threads.
            COverlappedMimeUnpacker unused;
        }
        // The spoiled packages may have left finished files; they go, so that the cache starts
        // empty for the good one.
        for (const auto& entry : std::filesystem::directory_iterator(cache))
            std::filesystem::remove(entry.path());
        // Small pieces give bytes left in a ring or a decoder from the package before many chances
        // to show.
        const SDecodeResult result = mimetest::Decode(cache, good.bytes, 7, mimetest::EFeed::FEED);
        ExpectPackageDecoded(cache, good, result);
        // Same number as after the first decode: the idle threads were taken again and none was
        // added.
        EXPECT_EQ(threadsInUse, static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                               std::filesystem::directory_iterator())))
            << "a later package started threads";
    }
    // ThreadCount now ends the idle threads, so the count falls back to that of the start.
    EXPECT_TRUE(mimetest::ThreadsBackTo(threadsBefore));
}

TEST(MimeUnpacker, OfTheIdleThreadsOnlyThePairTakenNextKeepsItsRingMemory)
{
    const std::string folder = mimetest::TestFolder();
    // Larger than both rings, so that every page of them is written.
    const SPackage package = mimetest::MakePackage(folder, Parts("binary", 5 * 1024 * 1024));
    const std::string cut = package.bytes.substr(0, package.bytes.size() / 2);
    ExpectPackageDecoded(folder, package, mimetest::Decode(folder, package.bytes, 65536));
    // One pair is idle and may keep the memory of its two rings, but no more.
    EXPECT_LE(COverlappedMimeUnpacker::IdleRingBytes(), COverlappedMimeUnpacker::RING_BYTES);
    {
        // Two at once, one of them ended in the middle of its package.
        COverlappedMimeUnpacker cutShort;
        // This decoder keeps its pair until it is cancelled, so the Decode below has to use a
        // second one.
        cutShort.SetFileCacheFolder(folder);
        ASSERT_TRUE(cutShort.StartUp());
        ASSERT_TRUE(cutShort.SetupParserPipeline());
        // Half the package is more than the input ring holds, so this returns only because the
        // parser is already taking bytes out.
        ASSERT_TRUE(cutShort.Feed(cut.data(), cut.size()));
        ExpectPackageDecoded(folder, package, mimetest::Decode(folder, package.bytes, 65536));
        cutShort.CleanupOnCancel();
    }
    // Two pairs wait now.
    EXPECT_GT(COverlappedMimeUnpacker::IdleRingBytes(), 0u);
    // Two pairs wait, yet together they hold at most one pair's rings; the other pair's pages were
    // given back.
    EXPECT_LE(COverlappedMimeUnpacker::IdleRingBytes(), COverlappedMimeUnpacker::RING_BYTES);
}

TEST(MimeUnpacker, AQuietTickGivesTheIdleRingsBackAndTheirPairsStillDecode)
{
    const std::string folder = mimetest::TestFolder();
    for (const char* encoding : {"binary", "base64"})
    {
        SCOPED_TRACE(encoding);
        // Larger than both rings, so that every page of them is written.
        const SPackage package = mimetest::MakePackage(folder, Parts(encoding, 5 * 1024 * 1024));
        ExpectPackageDecoded(folder, package, mimetest::Decode(folder, package.bytes, 65536));
        // A pair came back since the last tick: it stays warm.
        COverlappedMimeUnpacker::GiveBackQuietRings();
        EXPECT_GT(COverlappedMimeUnpacker::IdleRingBytes(), 0u);
        // No pair came back since the tick before, so this one finds things quiet and releases the
        // memory.
        COverlappedMimeUnpacker::GiveBackQuietRings();
        EXPECT_EQ(0u, COverlappedMimeUnpacker::IdleRingBytes());
        // The pair taken next writes its rings' pages anew.
        ExpectPackageDecoded(folder, package, mimetest::Decode(folder, package.bytes, 65536));

        // Quiet ticks while a package is decoded leave its rings alone.
        const size_t half = package.bytes.size() / 2;
        // A decoder run by hand, so that the ticks can fall between the two halves of its package.
        COverlappedMimeUnpacker unpacker;
        unpacker.SetFileCacheFolder(folder);
        ASSERT_TRUE(unpacker.StartUp());
        ASSERT_TRUE(unpacker.SetupParserPipeline());
        mimetest::FeedPiece(unpacker, package.bytes.data(), half);
        COverlappedMimeUnpacker::GiveBackQuietRings();
        // Two ticks, because a single one may leave the rings warm anyway. If they took a busy
        // ring's pages, the bytes waiting there would be lost.
        COverlappedMimeUnpacker::GiveBackQuietRings();
        mimetest::FeedPiece(unpacker, package.bytes.data() + half, package.bytes.size() - half);
        unpacker.SignalEndOfDataInput();
        ASSERT_TRUE(unpacker.WaitForDecodeFinish());
        // The result is taken before ShutDown, in the same order as in Decode.
        ExpectPackageDecoded(folder, package, mimetest::TakeResult(unpacker));
        unpacker.ShutDown();
    }
}

TEST(MimeUnpacker, CleanupOnCancelRemovesTheCacheFiles)
{
    const std::string folder = mimetest::TestFolder();
    const SPackage package = mimetest::MakePackage(folder, Parts("binary", 1000));
    const std::string cache = folder + "cache/";
    ASSERT_EQ(0, ::mkdir(cache.c_str(), 0755));
    COverlappedMimeUnpacker unpacker;
    unpacker.SetFileCacheFolder(cache);
    // Run leaves the decoder alive after the package is finished, so it can still be cancelled.
    const SDecodeResult result = mimetest::Run(unpacker, package.bytes, 65536);
    ASSERT_EQ(3u, result.fileNames.size());
    // Cancelling a package that decoded without error still deletes its files.
    unpacker.CleanupOnCancel();
    // access returns 0 for a path that exists, so any other value means the file is gone.
    for (const std::wstring& name : result.fileNames)
        EXPECT_NE(0, ::access(Narrow(name).c_str(), F_OK));
}
} // namespace
