/*
 * Checks the Base64 and quoted-printable coders and the byte streams they read from and write to.
 * Decoders run on a whole string and on a stream that hands out the text in pieces, because a
 * group or an escape may be split between two reads. Tables hold the edge cases, and seeded random
 * data sets the Base64 decoder against a simple one written here. The last two tests cover the
 * in-memory and the buffered file stream.
 */
#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace JDF;

TEST(Base64Test, DecodingSkipsLineBreaksAndStopsAtPadding)
{
    // In the last row slash is 63 and plus is 62, so the bits 111111 111110 111111 111110 regroup
    // into the bytes FF EF FE.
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
        // Reads of 3 bytes never line up with groups of 4 characters, so the decoder has to carry
        // a partial group over.
        PieceInputStream in(input, 3);
        ByteArrayOutputStream out;
        BASE64Decoder().decodeBuffer(in, out);
        EXPECT_EQ(in.read(), -1);
    }
}

TEST(QuotedPrintableTest, DecodesEscapesSoftBreaksAndPaddingWhateverPiecesTheTextComesIn)
{
    using namespace std::string_literals;
    // An equals sign that starts no valid escape stays as text: in ==41 the first one is kept and
    // =41 gives A. Blanks are dropped before a line end and at the end of the text, but a lone
    // carriage return is no line end, so the blank before it stays. The s suffix keeps the zero
    // byte in the expected string.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text\r\nnext line\n", "plain text\r\nnext line\n"},
        {"a=3Db =C3=A9=c3=a9 =00=FF", "a=b \xC3\xA9\xC3\xA9 \x00\xFF"s},
        {"<JDF Status=3D\"Waiting=\r\n\" ID=3D\"n1\"/>", "<JDF Status=\"Waiting\" ID=\"n1\"/>"},
        {"soft=\nbreak=  \t\r\nwith padding", "softbreakwith padding"},
        {"padded  \t\r\nline \nlast  ", "padded\r\nline\nlast"},
        {"in  between", "in  between"},
        {"ends soft=", "ends soft"},
        {"=0D=0A=09", "\r\n\t"},
        {"bare\rCR \r", "bare\rCR \r"},
        {"not =G1 =4 = x ==41", "not =G1 =4 = x =A"},
        {"cut =4", "cut =4"},
    };
    for (const auto& [text, bytes] : cases)
    {
        EXPECT_EQ(QPDecoder().decodeBuffer(text), bytes) << text;
        // An escape has three characters, so short reads cut it apart and its beginning has to be
        // kept for the next read.
        for (size_t piece : {size_t(1), size_t(2), size_t(3)})
        {
            PieceInputStream in(text, piece);
            ByteArrayOutputStream out;
            QPDecoder().decodeBuffer(in, out);
            EXPECT_EQ(out.toByteArray(), bytes) << text << " in pieces of " << piece;
        }
    }
}

TEST(Base64Test, EncodingRoundTripsInLinesOf76)
{
    std::mt19937 random(7);
    // 57 bytes fill one line exactly, as 57 / 3 * 4 is 76. The neighbours 56 and 58 lie on both
    // sides of that edge, 114 makes two full lines, and 0 to 3 cover the kinds of padding.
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
        // Holds only if the last line ends with a line break too; empty input gives empty text.
        EXPECT_EQ(lineStart, text.size());
        PieceInputStream in(text, 5);
        ByteArrayOutputStream out;
        BASE64Decoder().decodeBuffer(in, out);
        EXPECT_EQ(out.toByteArray(), bytes) << size;
    }
}

namespace
{
// Base64 one character at a time: characters outside the alphabet are
// skipped, padding ends the data, an incomplete last group gives what
// its characters hold.
std::string ReferenceBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        const size_t value = alphabet.find(c);
        if (value == std::string::npos)
            continue;
        // Each character adds six bits, so four fill 24 bits, which leave as three bytes. The
        // casts to char keep the low eight bits of each shift.
        bits = bits << 6 | static_cast<unsigned>(value);
        if (++count == 4)
        {
            bytes += {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
            bits = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits, one byte and four spare ones. TQ is 19 and 16, so 19 * 64 + 16
    // = 1232, and shifting by 4 gives 77, the letter M. A single character left over holds too few
    // bits for a byte.
    if (count == 2)
        bytes += static_cast<char>(bits >> 4);
    // Three characters hold 18 bits: two bytes, and two spare bits that are dropped.
    if (count == 3)
        bytes += {static_cast<char>(bits >> 10), static_cast<char>(bits >> 2)};
    return bytes;
}
} // namespace

TEST(Base64Test, DecodingMatchesTheCharacterByCharacterRuleOnAnyText)
{
    // Lines of any length, blanks and stray characters anywhere, padding
    // in the middle, every byte value; whole and in pieces of any size.
    std::mt19937 random(11);
    const std::string noise = " \r\n\t*#=-_.\x80\xff";
    for (int round = 0; round < 300; ++round)
    {
        std::string bytes(random() % 3000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::string text = BASE64Encoder().encodeBuffer(bytes);
        // Every fourth round keeps the encoder's text untouched; the others get up to 39 extra
        // characters.
        const int strays = round % 4 == 0 ? 0 : static_cast<int>(random() % 40);
        // Every third round draws from all the noise, the others only from its first four
        // characters, which are blanks and line breaks. The check for empty text avoids a
        // remainder by zero.
        for (int i = 0; i < strays && !text.empty(); ++i)
            text.insert(random() % text.size(), 1, noise[random() % (round % 3 == 0 ? noise.size() : 4)]);
        // Worked out after the insertions, because an equals sign put in the middle ends the data
        // early.
        const std::string expected = ReferenceBase64(text);
        EXPECT_EQ(BASE64Decoder().decodeBuffer(text), expected) << round;
        PieceInputStream in(text, 1 + random() % 100);
        ByteArrayOutputStream out;
        BASE64Decoder().decodeBuffer(in, out);
        EXPECT_EQ(out.toByteArray(), expected) << round;
    }
}

TEST(StreamsTest, ByteArraysKeepOneBytePerCharacter)
{
    ByteArrayOutputStream out(4);
    const char bytes[] = {'a', '\0', static_cast<char>(0xE9), static_cast<char>(0xFF)};
    out.write(bytes, 4);
    out.write(0x41);
    // Length 4, offset 2 and count 1 write just the byte E9, which makes six bytes in all.
    out.write(bytes, 4, 2, 1);
    EXPECT_EQ(out.size(), 6);
    // The length is given because the text contains a zero character. Each byte becomes the
    // character of the same number.
    EXPECT_EQ(out.toString(), WString(std::wstring(L"a\0\u00e9\u00ffA\u00e9", 6)));
    // Offset 3 plus count 2 reaches 5, past the 4 bytes of the buffer.
    EXPECT_THROW(out.write(bytes, 4, 3, 2), Exception);
}

TEST(StreamsTest, BufferedFileStreamsWriteEverythingOnClose)
{
    const std::string path = std::string(TEST_WORK_DIR) + "-buffered.bin";
    std::string expected;
    {
        // Braces are needed: with parentheses this line would declare a function named file.
        FileOutputStream file{WString(path)};
        // The pieces run from 0 to 36 bytes, so some fit in 16, some straddle its end and some are
        // larger than the whole buffer.
        BufferedOutputStream out(&file, 16);
        for (int i = 0; i < 100; ++i)
        {
            const std::string piece(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
            out.write(piece.data(), static_cast<int>(piece.size()));
            expected += piece;
        }
        // A null pointer with a length of 0 has to be accepted and adds nothing.
        out.write(nullptr, 0);
        out.close();
        EXPECT_THROW(out.write("x", 1), Exception);
    }
    EXPECT_EQ(ReadFile(path), expected);
    std::remove(path.c_str());
    // A missing folder shows up when the stream is constructed, not at the first write.
    EXPECT_THROW(FileOutputStream{WString(std::string(TEST_WORK_DIR) + "/no/such/folder/file")}, Exception);
}
