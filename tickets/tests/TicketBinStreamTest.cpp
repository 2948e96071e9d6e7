/*
 * Checks the binary stream form of a ticket from both sides: rows or whole tickets are written and
 * compared byte for byte, and streams, written or made by hand, are read back into tickets or row
 * lists. A stream opens with a signature item, followed by key, position and value items. Writer
 * and reader keep the same running key and position, so an item is needed only where a value
 * departs from that state. The later tests cover damaged streams, long keys, writer failures and
 * files.
 */
#include "LogCapture.h"
#include "ScratchFiles.h"
#include "SetMultiParList.h"
#include "StreamBytes.h"
#include "ticket/MathLib.h"
#include "ticket/TicketAccessApi.h"
#include "ticket/TicketBinStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Builds the string from a range, so zero bytes inside a stream are kept instead of ending it.
std::string Text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// The signature has the form of a key item: 0x09 announces nine characters, and its text is also
// the running key that the first real key is compressed against.
const Bytes SIGNATURE = {0x09, 'S', 'T', 'I', 'C', 'K', 'E', 'T', '_', '1'};

// Owns one ticket for the length of a scope. t has to be declared before m, because members are
// initialised in that order and m is bound through t. A copy would destroy the same ticket twice,
// so it is kept as a local.
struct MemTicket
{
    HSTICKET_ACCESS t = CreateTicket(nullptr);
    const STICKET_MODIFY& m = *static_cast<const STICKET_MODIFY*>(t);
    ~MemTicket() { DestroyTicket(t); }
};

// The stream of one row.
Bytes StreamOf(KEY key, PARAM_TYPE type, const void* value, int pos = POS_NONE)
{
    // The writer stops at the MULTIPAR_END row, so a table without it would be read past its end.
    // The rows are not const because the writer stores a result in each.
    SETMULTIPAR rows[] = {{key, type, value, pos, false}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    std::string stream;
    STICKET_BINSTREAM::Write(stream, rows, 0);
    return Of(stream);
}
} // namespace

TEST(TicketBinStream, TheWorkedExampleIsWrittenByteForByteAndReadBack)
{
    MemTicket ticket;
    ticket.m.SetParameter("Log/Level", 3);
    ticket.m.SetVectorParameter("Log/SIGNAL", std::vector<int>{1, 300});
    ticket.m.SetParameter("LogPath/Path", "/var/log");
    // The old content has to vanish: the stream replaces the string, and the returned 57 is the
    // length of the whole new stream.
    std::string stream = "old";
    EXPECT_EQ(STICKET_BINSTREAM::Write(stream, ticket.t, STICKET_BINSTREAM::PREALLOCATION), 57u);
    // Shows how items lean on earlier ones. 0x27 announces 7 bytes: a count of 4 characters kept
    // from "Log/Level", then the six of "SIGNAL". 0xA2 starts an array at position 0, and its
    // second value needs no position item. "LogPath/Path" keeps just "Log" from the key before it,
    // and 0xA1 goes back to a single value.
    const Bytes expected = Concat({SIGNATURE,
                                   {0x09, 'L', 'o', 'g', '/', 'L', 'e', 'v', 'e', 'l'},
                                   {0x41, 0x03},
                                   {0x27, 0x04, 'S', 'I', 'G', 'N', 'A', 'L'},
                                   {0xA2},
                                   {0x41, 0x01},
                                   {0x42, 0x01, 0x2C},
                                   {0x2A, 0x03, 'P', 'a', 't', 'h', '/', 'P', 'a', 't', 'h'},
                                   {0xA1},
                                   {0x68, '/', 'v', 'a', 'r', '/', 'l', 'o', 'g'}});
    EXPECT_EQ(Of(stream), expected);

    MemTicket copy;
    ASSERT_TRUE(STICKET_BINSTREAM::Read(copy.t, stream.data(), stream.size(), false));
    EXPECT_EQ(copy.m.GetIntParameter("Log/Level", 0), 3);
    std::vector<int> signal;
    EXPECT_TRUE(copy.m.GetVectorParameter("Log/SIGNAL", signal));
    EXPECT_EQ(signal, (std::vector<int>{1, 300}));
    EXPECT_EQ(copy.m.GetStringParameter("LogPath/Path", ""), "/var/log");
}

// The low bits of a value's first byte tell how many bytes follow. Integers take 0, 1, 2 or 4
// bytes, high byte first: -300 is 0xFE 0xD4. A fraction takes a four-byte float if that is exact,
// as for 0.5, and otherwise a full double, as for 0.1; both are stored low byte first.
TEST(TicketBinStream, ValuesTakeTheirShortestExactForm)
{
    const int ints[] = {0, -5, -300, 70000};
    const double doubles[] = {0.5, 0.1, 2.0, -0.0, 1e10};
    // 2^53 still fits a float exactly, having a single significant bit. Adding 1 needs 54 bits,
    // more than even a double offers, so that value goes out as a 64-bit integer.
    const TICKET_I64 i64s[] = {TICKET_I64(1) << 53, (TICKET_I64(1) << 53) + 1};
    // The largest value does not fit a signed 64-bit integer and takes the form marked 0x75. 2^60
    // does fit, so it shares the 0x64 form with signed values.
    const TICKET_U64 u64s[] = {std::numeric_limits<TICKET_U64>::max(), TICKET_U64(1) << 60};
    const unsigned int u32 = 4000000000u;
    double nan;
    const uint64_t nanBits = 0x7FF0000000000001ULL; // a NaN that is not the canonical one
    // Copying the bits sets exactly this pattern, which no arithmetic would be sure to produce.
    std::memcpy(&nan, &nanBits, sizeof(nan));
    // Twenty characters are too many for the first byte, so one length byte 0x14 follows it; 3000
    // needs the longer form, whose last bytes 0x0B 0xB8 are 3000.
    const std::string chars20(20, 'c');
    const std::string chars3000(3000, 'c');
    const unsigned char raw[] = {0x00, 0x01};
    const BIN_STRING bytes(raw, 2);
    const BIN_STRING none;
    struct Case
    {
        PARAM_TYPE type;
        const void* value;
        Bytes encoded; // after the key item
        int pos;
    };
    // The last two rows carry positions. Position 14 is written as 0x10, which is 16, since the
    // numbers start two higher: 0 stands for POS_ADD, 1 for POS_NONE and 2 for position 0.
    const Case cases[] = {
        {PT_INT, &ints[0], {0x40}, POS_NONE},
        {PT_INT, &ints[1], {0x41, 0xFB}, POS_NONE},
        {PT_INT, &ints[2], {0x42, 0xFE, 0xD4}, POS_NONE},
        {PT_INT, &ints[3], {0x44, 0x00, 0x01, 0x11, 0x70}, POS_NONE},
        {PT_DOUBLE, &doubles[0], {0x45, 0x69, 0x00, 0x00, 0x00, 0x3F}, POS_NONE},
        {PT_DOUBLE, &doubles[1], {0x48, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, POS_NONE},
        {PT_DOUBLE, &doubles[2], {0x41, 0x02}, POS_NONE},
        {PT_DOUBLE, &doubles[3], {0x40}, POS_NONE},
        {PT_DOUBLE, &doubles[4], {0x45, 0x69, 0xF9, 0x02, 0x15, 0x50}, POS_NONE},
        {PT_DOUBLE, &nan, {0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F}, POS_NONE},
        {PT_U32, &u32, {0x45, 0x69, 0x28, 0x6B, 0x6E, 0x4F}, POS_NONE},
        {PT_I64, &i64s[0], {0x45, 0x69, 0x00, 0x00, 0x00, 0x5A}, POS_NONE},
        {PT_I64, &i64s[1], {0x49, 0x64, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, POS_NONE},
        {PT_U64, &u64s[0], {0x49, 0x75, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, POS_NONE},
        {PT_U64, &u64s[1], {0x49, 0x64, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, POS_NONE},
        {PT_STRING, nullptr, {0x60}, POS_NONE},
        {PT_STRING, "abc", {0x63, 'a', 'b', 'c'}, POS_NONE},
        {PT_STRING, chars20.c_str(), Concat({{0x70, 0x14}, Of(chars20)}), POS_NONE},
        {PT_STRING, chars3000.c_str(), Concat({{0x78, 0x00, 0x0B, 0xB8}, Of(chars3000)}), POS_NONE},
        {PT_BINSTRING, &bytes, {0x82, 0x00, 0x01}, POS_NONE},
        {PT_BINSTRING, &none, {0x80}, POS_NONE},
        {PT_NULL, nullptr, {0xC0}, POS_NONE},
        {PT_INT, &ints[1], {0xB0, 0x10, 0x41, 0xFB}, 14},
        {PT_INT, &ints[1], {0xA0, 0x41, 0xFB}, POS_ADD},
    };
    const Bytes keyItem = {0x01, 'K'};
    for (const Case& c : cases)
    {
        const Bytes stream = StreamOf("K", c.type, c.value, c.pos);
        EXPECT_EQ(stream, Concat({SIGNATURE, keyItem, c.encoded})) << "type " << c.type << " case "
                                                                   << (&c - cases);
    }
}

// The stream does not record the type a value was written with, so the reader reports the type of
// the form chosen: a double 2.0 returns as PT_INT, and an unsigned 2^60 as PT_I64.
TEST(TicketBinStream, NumbersReadBackAsTheFormTheyTook)
{
    const double two = 2.0;
    const double half = 0.5;
    const TICKET_I64 big = (TICKET_I64(1) << 53) + 1;
    const TICKET_U64 huge = std::numeric_limits<TICKET_U64>::max();
    const TICKET_U64 between = TICKET_U64(1) << 60;
    struct Case
    {
        PARAM_TYPE type;
        const void* value;
        PARAM_TYPE readType;
    };
    const Case cases[] = {
        {PT_DOUBLE, &two, PT_INT},   {PT_DOUBLE, &half, PT_DOUBLE}, {PT_I64, &big, PT_I64},
        {PT_U64, &huge, PT_U64},     {PT_U64, &between, PT_I64},
    };
    for (const Case& c : cases)
    {
        const std::string stream = Text(StreamOf("K", c.type, c.value));
        SETMULTIPAR_LIST rows(false);
        ASSERT_TRUE(STICKET_BINSTREAM::Read(rows, stream.data(), stream.size(), false));
        const SETMULTIPAR* row = rows.Table(false);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->paramType, c.readType);
    }
    // Any NaN comes back as the canonical one.
    const Bytes nanStream =
        Concat({SIGNATURE, {0x01, 'K', 0x48, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F}});
    SETMULTIPAR_LIST rows(false);
    ASSERT_TRUE(STICKET_BINSTREAM::Read(rows, nanStream.data(), nanStream.size(), false));
    // Compares addresses, not values: a NaN is unequal even to itself, and the row must point at
    // the shared constant.
    EXPECT_EQ(rows.Table(false)->value, &MathLib::NOT_A_DOUBLE_NUMBER);
}

TEST(TicketBinStream, KeysAndPositionsAreCompressedAgainstTheRunningState)
{
    const int one = 1;
    const std::string a200(200, 'a');
    const std::string first = a200 + "b";
    const std::string second = a200 + "x";
    void* pointer = nullptr;
    // Each group of rows forces another form: a key sharing one letter with the signature, a key
    // of 201 characters, one sharing 200 of them, rows that are refused, then appended, numbered
    // and single values.
    SETMULTIPAR rows[] = {{"System/InstallFolder", PT_INT, &one, POS_NONE, false},
                          {first.c_str(), PT_INT, &one, POS_NONE, false},
                          {second.c_str(), PT_INT, &one, POS_NONE, false},
                          {"sixteen-chars-xy", PT_PVOID, &pointer, POS_NONE, false},
                          {"sixteen-chars-xy", PT_ARRAY, &pointer, POS_NONE, false},
                          {"sixteen-chars-xy", PT_INT, &one, POS_NONE, false},
                          {"V", PT_INT, &one, POS_ADD, false},
                          {"V", PT_INT, &one, POS_ADD, false},
                          {"A", PT_INT, &one, 0, false},
                          {"A", PT_INT, &one, 1, false},
                          {"A", PT_INT, &one, 2, false},
                          {"S", PT_INT, &one, POS_NONE, false},
                          {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    std::string stream;
    STICKET_BINSTREAM::Write(stream, rows, 0);
    // A shared count of 200 takes two bytes, 0x80 0xC8, so the item 0x23 holds those and the
    // single 'x'. The refused rows leave no trace, not even a key item. Both appends to "V" share
    // one 0xA0, and the 0xA2 of "A" serves positions 0, 1 and 2 because the running position
    // counts up by itself.
    const Bytes expected = Concat({SIGNATURE,
                                   Concat({{0x30, 0x14, 0x01}, Of("ystem/InstallFolder")}), // shares "S"
                                   {0x41, 0x01},
                                   Concat({{0x10, 0xC9}, Of(first)}),
                                   {0x41, 0x01},
                                   {0x23, 0x80, 0xC8, 'x'},
                                   {0x41, 0x01},
                                   Concat({{0x10, 0x10}, Of("sixteen-chars-xy")}),
                                   {0x41, 0x01},
                                   {0x01, 'V', 0xA0, 0x41, 0x01, 0x41, 0x01},
                                   {0x01, 'A', 0xA2, 0x41, 0x01, 0x41, 0x01, 0x41, 0x01},
                                   {0x01, 'S', 0xA1, 0x41, 0x01}});
    EXPECT_EQ(Of(stream), expected);
    EXPECT_FALSE(rows[3].result); // pointers and arrays never travel
    EXPECT_FALSE(rows[4].result);
    EXPECT_TRUE(rows[5].result);

    // A first key that is the signature's text needs no key item.
    const Bytes bare = StreamOf("STICKET_1", PT_INT, &one);
    EXPECT_EQ(bare, Concat({SIGNATURE, {0x41, 0x01}}));
    // Nothing to write is an empty stream.
    EXPECT_TRUE(StreamOf("K", PT_PVOID, &pointer).empty());
    // Despite its name the string does not stay as it was: a null table also gives an empty
    // stream.
    std::string unchanged = "old";
    STICKET_BINSTREAM::Write(unchanged, static_cast<SETMULTIPAR*>(nullptr), 0);
    EXPECT_EQ(unchanged, "");
}

TEST(TicketBinStream, MergeMakesEachKeysFirstValueReplaceItsWholeValue)
{
    const int values[] = {7, 8};
    SETMULTIPAR rows[] = {{"K", PT_INT, &values[0], 0, false},
                          {"K", PT_INT, &values[1], 1, false},
                          {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    std::string stream;
    STICKET_BINSTREAM::Write(stream, rows, 0);
    // The stream has values for positions 0 and 1 and meets five stored ones. With merge the first
    // of them clears the key, leaving {7, 8}; without it the elements at 2, 3 and 4 survive.
    for (bool merge : {true, false})
    {
        MemTicket ticket;
        ticket.m.SetVectorParameter("K", std::vector<int>{1, 2, 3, 4, 5});
        ASSERT_TRUE(STICKET_BINSTREAM::Read(ticket.t, stream.data(), stream.size(), merge));
        std::vector<int> k;
        ticket.m.GetVectorParameter("K", k);
        EXPECT_EQ(k, (merge ? std::vector<int>{7, 8} : std::vector<int>{7, 8, 3, 4, 5}));
    }
    MemTicket ticket;
    // No bytes at all is a valid stream with nothing in it, so reading it succeeds, whereas a null
    // ticket is an error.
    EXPECT_TRUE(STICKET_BINSTREAM::Read(ticket.t, "", 0, true));
    EXPECT_FALSE(STICKET_BINSTREAM::Read(nullptr, stream.data(), stream.size(), true));
}

TEST(TicketBinStream, AStreamWithAnErrorChangesNothingAndSaysWhy)
{
    const Bytes keyed = Concat({SIGNATURE, {0x01, 'K'}});
    struct Case
    {
        Bytes stream;
        const wchar_t* failure;
    };
    // Damage to a key item is told apart by place. 0x18 ends before its own length bytes, so the
    // stream has run out. 0x20, 0x21 and 0x23 announce items too small for the shared count inside
    // them, which takes 1, 2 or 4 bytes.
    const Case cases[] = {
        {{0x29, 'x'}, L"Signature not found"},
        {{0x09, 'S', 'T', 'I', 'C', 'K', 'E', 'T', '_', '2'}, L"Wrong signature"},
        {{0x09, 'S', 'T', 'I'}, L"Unexpected EOF"},
        {Concat({keyed, {0x41}}), L"Unexpected EOF"},
        {Concat({keyed, {0x48, 0x00}}), L"Unexpected EOF"},
        {Concat({keyed, {0x44, 0x00, 0x00}}), L"Unexpected EOF"},
        {Concat({keyed, {0x78, 0x7F, 0xFF, 0xFF}}), L"Unexpected EOF"}, // a length far beyond the stream
        {Concat({keyed, {0x18}}), L"Unexpected EOF"},
        {Concat({keyed, {0x20}}), L"Unexpected EOT 1"},
        {Concat({keyed, {0x21, 0x80}}), L"Unexpected EOT 2"},
        {Concat({keyed, {0x23, 0xC0, 0x00, 0x00}}), L"Unexpected EOT 4"},
        {Concat({keyed, {0x49, 'x', 0, 0, 0, 0, 0, 0, 0, 0}}), L"Unexpected POLY64_"},
        {Concat({keyed, {0x43, 0, 0, 0}}), L"Invalid number size"},
        {Concat({keyed, {0x4A}}), L"Invalid number size"},
        {Concat({keyed, {0xE0}}), L"Invalid tag"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a message logged by an earlier case from satisfying
        // this one.
        CLogCapture log(1);
        MemTicket ticket;
        ticket.m.SetParameter("K", 1);
        EXPECT_FALSE(STICKET_BINSTREAM::Read(ticket.t, c.stream.data(), c.stream.size(), true));
        EXPECT_TRUE(log.Contains(c.failure)) << (&c - cases);
        EXPECT_EQ(ticket.m.GetIntParameter("K", 0), 1);
    }

    // A good first value followed by a truncated item changes nothing either.
    const Bytes truncated = Concat({keyed, {0x41, 0x05, 0x63, 'a'}});
    MemTicket ticket;
    EXPECT_FALSE(STICKET_BINSTREAM::Read(ticket.t, truncated.data(), truncated.size(), true));
    EXPECT_FALSE(ticket.m.ParameterExists("K"));
    // Rows read before the failure stay in a caller's list.
    SETMULTIPAR_LIST rows(false);
    EXPECT_FALSE(STICKET_BINSTREAM::Read(rows, truncated.data(), truncated.size(), true));
    EXPECT_EQ(rows.Size(), 1u);
}

TEST(TicketBinStream, KeysGrowingThroughSharedPrefixesStayBounded)
{
    // A long key, then values each under a key item that takes the whole
    // previous key again: each pair costs 6 bytes but names a key of 100000.
    Bytes stream = Concat({SIGNATURE, {0x18, 0x01, 0x86, 0xA0}, Bytes(100000, 'k'), {0x40}});
    // The 2000 pairs add only 12000 bytes, yet spelled out their keys would come to 200 million
    // characters. The read has to fail instead of building them.
    for (int i = 0; i < 2000; ++i)
        stream.insert(stream.end(), {0x24, 0xFF, 0xFF, 0xFF, 0xFF, 0x40});
    CLogCapture log(1);
    SETMULTIPAR_LIST rows(false);
    EXPECT_FALSE(STICKET_BINSTREAM::Read(rows, stream.data(), stream.size(), false));
    EXPECT_TRUE(log.Contains(L"Key same overflow"));
}

// Long keys sharing long prefixes, and a long key holding a long array:
// the writer's stream comes back whole, each key copied once.
TEST(TicketBinStream, LongKeysComeBackFromTheirOwnStream)
{
    MemTicket source;
    const std::string prefix = "Long/" + std::string(9990, 'p');
    // Starting at 1000 gives each number four digits, so the keys have equal length and neighbours
    // differ just in their last characters.
    for (int i = 0; i < 1000; ++i)
        source.m.SetParameter((prefix + std::to_string(1000 + i)).c_str(), i);
    const std::string arrayKey = "Array/" + std::string(20000, 'a');
    std::vector<std::string> elements;
    for (int i = 0; i < 5000; ++i)
        elements.push_back(std::to_string(i));
    source.m.SetVectorParameter(arrayKey.c_str(), elements);

    std::string stream;
    ASSERT_GT(STICKET_BINSTREAM::Write(stream, source.t, STICKET_BINSTREAM::PREALLOCATION), 0u);
    // The thousand keys alone come to nearly ten million characters. Staying below 100000 is
    // possible only if shared prefixes are left out and the array's key is written once, not for
    // each of its 5000 elements.
    ASSERT_LT(stream.size(), 100000u);
    MemTicket copy;
    ASSERT_TRUE(STICKET_BINSTREAM::Read(copy.t, stream.data(), stream.size(), false));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(copy.m.GetIntParameter((prefix + std::to_string(1000 + i)).c_str(), -1), i) << i;
    std::vector<std::string> read;
    ASSERT_TRUE(copy.m.GetVectorParameter(arrayKey.c_str(), read));
    EXPECT_EQ(read, elements);
}

// The low-level calls throw a text, while SetParameter turns an error into false and a lasting
// failed state. The sizes lie just past a power of two limit: 0x8000000 is 2^27 and 0x40000000 is
// 2^30.
TEST(TicketBinStream, WriterErrorsStopTheWriter)
{
    STICKET_BINSTREAM::WRITE writer(0);
    try
    {
        writer.PutTag(STICKET_BINSTREAM::TAG_STRING, 0x8000000);
        // Reached only if nothing was thrown.
        FAIL();
    }
    catch (const char* failure)
    {
        EXPECT_STREQ(failure, "Tag size overflow");
    }
    try
    {
        writer.PutKeyOpt(0x40000000, "");
        FAIL();
    }
    catch (const char* failure)
    {
        EXPECT_STREQ(failure, "Key same overflow");
    }
    const int one = 1;
    // The exceptions above did not mark the writer as failed, so it still accepts a row.
    EXPECT_TRUE(writer.SetParameter("K", PT_INT, &one, POS_NONE));
    EXPECT_FALSE(writer.SetParameter("K", PT_INT, &one, -7)); // no position form for it
    EXPECT_TRUE(writer.Failed());
    // This row would be valid by itself. It is refused because of the earlier failure, so a stream
    // with a gap is not continued.
    EXPECT_FALSE(writer.SetParameter("L", PT_INT, &one, POS_NONE));

    // A writer stands behind a set slot.
    STICKET_BINSTREAM::WRITE recorder(0);
    // The static form has the signature of a ticket's set function and finds its writer through
    // the handle, here a cast pointer. A null handle is refused.
    EXPECT_TRUE(STICKET_BINSTREAM::WRITE::SetParameter(reinterpret_cast<HSTICKET>(&recorder), "K", PT_INT, &one,
                                                       POS_NONE));
    std::string stream;
    // Hands the finished bytes over by exchange, so the result is in the string and no longer in
    // the recorder.
    recorder.Swap(stream);
    EXPECT_EQ(Of(stream), Concat({SIGNATURE, {0x01, 'K', 0x41, 0x01}}));
    EXPECT_FALSE(STICKET_BINSTREAM::WRITE::SetParameter(nullptr, "K", PT_INT, &one, POS_NONE));
}

TEST(TicketBinStream, FilesHoldTheStream)
{
    ScratchFiles folder;
    MemTicket ticket;
    ticket.m.SetParameter("Log/Level", 3);
    const std::string file = folder.Directory() + "ticket.bin";
    EXPECT_TRUE(STICKET_BINSTREAM::Write(file.c_str(), ticket.t, 0));
    MemTicket copy;
    EXPECT_TRUE(STICKET_BINSTREAM::Read(copy.t, file.c_str()));
    EXPECT_EQ(copy.m.GetIntParameter("Log/Level", 0), 3);
    EXPECT_FALSE(STICKET_BINSTREAM::Read(copy.t, (folder.Directory() + "missing").c_str()));
    folder.Write("empty.bin", "");
    // An empty file counts as an empty stream and succeeds, unlike a missing file, which fails.
    EXPECT_TRUE(STICKET_BINSTREAM::Read(copy.t, (folder.Directory() + "empty.bin").c_str()));
}
