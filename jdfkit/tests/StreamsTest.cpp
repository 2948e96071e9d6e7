#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace JDF;

TEST(Base64Test, DecodingSkipsLineBreaksAndStopsAtPadding)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFu\r\nTWFu\n", "ManMan"},
        {" T W F u ", "Man"},
        {"TWE", "Ma"},           // padding left out
        {"TQ==TWFu", "M"},       // nothing after padding
        {"T*W#F%u", "Man"},      // characters outside the alphabet
        {"/+/+", "\xff\xef\xfe"},
    };
    for (const auto& [text, bytes] : cases)
    {
        EXPECT_EQ(BASE64Decoder().decodeBuffer(text), bytes) << text;
        // The stream form reads everything, also after padding.
        const std::string input = text + "TWFu";
        PieceInputStream in(input, 3);
        ByteArrayOutputStream out;
        BASE64Decoder().decodeBuffer(in, out);
        EXPECT_EQ(in.read(), -1);
    }
}

TEST(Base64Test, EncodingRoundTripsInLinesOf76)
{
    std::mt19937 random(7);
    for (size_t size : {0, 1, 2, 3, 56, 57, 58, 114, 1000})
    {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        const std::string text = BASE64Encoder().encodeBuffer(bytes);
        EXPECT_EQ(BASE64Decoder().decodeBuffer(text), bytes) << size;
        size_t lineStart = 0;
        for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", lineStart))
        {
            EXPECT_LE(end - lineStart, 76u);
            lineStart = end + 2;
        }
        EXPECT_EQ(lineStart, text.size());
        PieceInputStream in(text, 5);
        ByteArrayOutputStream out;
        BASE64Decoder().decodeBuffer(in, out);
        EXPECT_EQ(out.toByteArray(), bytes) << size;
    }
}

TEST(StreamsTest, ByteArraysKeepOneBytePerCharacter)
{
    ByteArrayOutputStream out(4);
    const char bytes[] = {'a', '\0', static_cast<char>(0xE9), static_cast<char>(0xFF)};
    out.write(bytes, 4);
    out.write(0x41);
    out.write(bytes, 4, 2, 1);
    EXPECT_EQ(out.size(), 6);
    EXPECT_EQ(out.toString(), WString(std::wstring(L"a\0\u00e9\u00ffA\u00e9", 6)));
    EXPECT_THROW(out.write(bytes, 4, 3, 2), Exception);
}

TEST(StreamsTest, BufferedFileStreamsWriteEverythingOnClose)
{
    const std::string path = std::string(TEST_WORK_DIR) + "-buffered.bin";
    std::string expected;
    {
        FileOutputStream file{WString(path)};
        BufferedOutputStream out(&file, 16);
        for (int i = 0; i < 100; ++i)
        {
            const std::string piece(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
            out.write(piece.data(), static_cast<int>(piece.size()));
            expected += piece;
        }
        out.write(nullptr, 0);
        out.close();
        EXPECT_THROW(out.write("x", 1), Exception);
    }
    EXPECT_EQ(ReadFile(path), expected);
    std::remove(path.c_str());
    EXPECT_THROW(FileOutputStream{WString(std::string(TEST_WORK_DIR) + "/no/such/folder/file")}, Exception);
}
