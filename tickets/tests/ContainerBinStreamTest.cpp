/*
 * Checks the container stream, a signature followed by records, each a 16-byte header and an
 * option. What Write produces is compared byte for byte with streams put together by Header, Of
 * and Concat, and Read is given both that output and hand-made damaged streams. Reading goes
 * record by record: ParseOperation steps to the next one and reports its type, id and operation,
 * then GetPartialTable or GetSetMultipar takes that record's option.
 */
#include "SetMultiParList.h"
#include "StreamBytes.h"
#include "ticket/ContainerBinStream.h"
#include "ticket/TicketBinStream.h"

#include <gtest/gtest.h>

using namespace MTICKET_BINSTREAM;

namespace
{
const Bytes MSIG = {'M', 'T', 'I', 'C', 'K', 'E', 'T', '_', '1'};
const Bytes SSIG = {0x09, 'S', 'T', 'I', 'C', 'K', 'E', 'T', '_', '1'};

// A record header: type, id, code and option length.
Bytes Header(int type, int id, int code, unsigned length)
{
    Bytes b;
    // Most significant byte first, so code 106 becomes 00 00 00 6A. The four fields make 16 bytes,
    // and length counts only the option after them.
    for (uint32_t v : {static_cast<uint32_t>(type), static_cast<uint32_t>(id), static_cast<uint32_t>(code), length})
        b.insert(b.end(), {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                           static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
    return b;
}
} // namespace

TEST(ContainerBinStream, DetectTellsTheTwoSignaturesApart)
{
    struct Case
    {
        Bytes buffer;
        eDetectStream detected;
    };
    // A signature must be there in full, so one byte less gives eDetectNone, while a further byte
    // after the multi signature does not matter.
    const Case cases[] = {
        {MSIG, eDetectMulti},
        {Concat({MSIG, {0x00}}), eDetectMulti},
        {SSIG, eDetectSingle},
        {Bytes(SSIG.begin(), SSIG.end() - 1), eDetectNone},
        {Bytes(MSIG.begin(), MSIG.end() - 1), eDetectNone},
        {{}, eDetectNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detect(c.buffer.data(), c.buffer.size()), c.detected) << (&c - cases);
    EXPECT_EQ(Detect(nullptr, 10), eDetectNone);
}

TEST(ContainerBinStream, RecordsAreWrittenAsTheExampleAndReadBack)
{
    Write writer(PREALLOCATION);
    writer.PutVoidOperation(3, 7, MTICKET_OP_DELETE);
    const KEY keys[] = {"Log/", nullptr};
    writer.PutPartialTableOperation(3, 7, STICKET_OP_SET_PARTIAL, keys);
    std::string stream;
    writer.GetAndClear(stream);
    // 16 characters of signature and its NUL, then four of "Log/" and its NUL: the 22 in the
    // second header.
    const Bytes option = Concat({Of("TICKET_PARTIAL_1"), {0}, Of("Log/"), {0}});
    EXPECT_EQ(Bytes(stream.begin(), stream.end()),
              Concat({MSIG, Header(3, 7, 106, 0), Header(3, 7, 3, 22), option}));

    Read reader(stream.data(), stream.size(), true);
    TICKET_TYPE type = 0;
    TICKET_ID id = 0;
    TICKET_OP op = STICKET_OP_NOP;
    ASSERT_EQ(reader.ParseOperation(type, id, op), eGetTicketOK);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(op.GetInt(), MTICKET_OP_DELETE);
    // A dummy address, so that the null seen below must come from the call: a record without
    // option succeeds and gives no table.
    const KEY* table = reinterpret_cast<const KEY*>(1);
    EXPECT_EQ(reader.GetPartialTable(table), eGetTicketOK);
    EXPECT_EQ(table, nullptr);
    ASSERT_EQ(reader.ParseOperation(type, id, op), eGetTicketOK);
    EXPECT_EQ(op.GetInt(), STICKET_OP_SET_PARTIAL);
    ASSERT_EQ(reader.GetPartialTable(table), eGetTicketOK);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table[0], "Log/");
    EXPECT_EQ(table[1], nullptr);
    EXPECT_EQ(reader.ParseOperation(type, id, op), eGetTicketEOF);
    EXPECT_EQ(type, -1);

    // The writer starts a new stream after handing one out.
    writer.PutVoidOperation(1, 2, STICKET_OP_CLEAR);
    writer.GetAndClear(stream);
    EXPECT_EQ(Bytes(stream.begin(), stream.end()), Concat({MSIG, Header(1, 2, 2, 0)}));
}

TEST(ContainerBinStream, MultiSetRecordsCarryASingleTicketStream)
{
    const int value = 5;
    void* pointer = nullptr;
    SETMULTIPAR rows[] = {{"K", PT_INT, &value, POS_NONE, false}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    SETMULTIPAR invalid[] = {{"P", PT_PVOID, &pointer, POS_NONE, false},
                             {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    Write writer(0);
    // A row of type PT_PVOID and an empty text each add no record; presetting stream to "old"
    // shows that GetAndClear overwrites it even then.
    writer.PutSetMultipar(1, 1, invalid, 0);
    writer.PutSetMultipar(1, 1, std::string());
    std::string stream = "old";
    writer.GetAndClear(stream);
    EXPECT_TRUE(stream.empty()); // nothing was appended, not even the signature

    writer.PutSetMultipar(4, 9, rows, 0);
    writer.GetAndClear(stream);
    // Ten signature bytes and four for the row make the option length 14.
    const Bytes single = Concat({SSIG, {0x01, 'K', 0x41, 0x05}});
    EXPECT_EQ(Bytes(stream.begin(), stream.end()), Concat({MSIG, Header(4, 9, 98, 14), single}));

    Read reader(stream.data(), stream.size(), false);
    TICKET_TYPE type = 0;
    TICKET_ID id = 0;
    TICKET_OP op = STICKET_OP_NOP;
    ASSERT_EQ(reader.ParseOperation(type, id, op), eGetTicketOK);
    EXPECT_EQ(op.GetInt(), STICKET_OP_SETMULTIPAR);
    SETMULTIPAR_LIST list(false);
    // Puts an entry in the list beforehand; the size of 1 afterwards shows that GetSetMultipar
    // replaced the contents.
    list.DelParameter("stale", POS_NONE);
    ASSERT_EQ(reader.GetSetMultipar(list), eGetTicketOK);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_STREQ(list.Table(false)->key, "K");
}

TEST(ContainerBinStream, ReadersStopAtTheFirstRecordThatDoesNotFit)
{
    const Bytes good = Header(1, 1, 106, 0);
    struct Case
    {
        Bytes stream;
        std::vector<eGetTicketResult> results;
    };
    // Each row lists the results of successive calls on one reader. Three stray bytes are an error
    // and not an end, as a header needs 16; length 5 with two bytes left and length 0xFFFFFFFF
    // both run past the end; codes 99 and 104 are refused although their records fit.
    const Case cases[] = {
        {MSIG, {eGetTicketEOF}},
        {{}, {eGetTicketEOF}},
        {Of("NOT A STREAM"), {eGetTicketError}},
        {Concat({MSIG, good, Header(1, 1, 106, 5), {1, 2}}), {eGetTicketOK, eGetTicketError}},
        {Concat({MSIG, Header(1, 1, 99, 0)}), {eGetTicketError}},
        {Concat({MSIG, Header(1, 1, 104, 0)}), {eGetTicketError}},
        {Concat({MSIG, Header(1, 1, 106, 0xFFFFFFFF)}), {eGetTicketError}},
        {Concat({MSIG, {0, 0, 0}}), {eGetTicketError}},
        {Concat({MSIG, good, good}), {eGetTicketOK, eGetTicketOK, eGetTicketEOF}},
    };
    for (const Case& c : cases)
    {
        Read reader(c.stream.data(), c.stream.size(), false);
        for (eGetTicketResult expected : c.results)
        {
            TICKET_TYPE type = 0;
            TICKET_ID id = 0;
            TICKET_OP op = STICKET_OP_NOP;
            EXPECT_EQ(reader.ParseOperation(type, id, op), expected) << (&c - cases);
        }
    }
}

TEST(ContainerBinStream, KeyListsNeedTheirSignature)
{
    struct Case
    {
        Bytes option;
        eGetTicketResult result;
        std::vector<std::string> keys;
    };
    // The signature counts only with its NUL. After it each NUL ends one key: a lone NUL gives one
    // empty key, and "tail", which has none, is dropped without an error.
    const Case cases[] = {
        {Concat({Of("TICKET_PARTIAL_1"), {0}}), eGetTicketOK, {}},
        {Concat({Of("TICKET_PARTIAL_2"), {0}, Of("A"), {0}}), eGetTicketError, {}},
        {Of("TICKET_PARTIAL_1"), eGetTicketError, {}}, // no NUL after the signature
        {Concat({Of("TICKET_PARTIAL_1"), {0}, Of("A"), {0}, Of("B/"), {0}, Of("tail")}), eGetTicketOK, {"A", "B/"}},
        {Concat({Of("TICKET_PARTIAL_1"), {0, 0}}), eGetTicketOK, {""}},
    };
    for (const Case& c : cases)
    {
        const std::string optionText(c.option.begin(), c.option.end());
        Write writer(0);
        // PutOperation takes the option as given, so malformed lists can get into the stream.
        // ParseOperation accepts such a record; the list is judged only by GetPartialTable.
        writer.PutOperation(0, 0, STICKET_OP_SET_PARTIAL, optionText);
        std::string stream;
        writer.GetAndClear(stream);
        Read reader(stream.data(), stream.size(), false);
        TICKET_TYPE type = 0;
        TICKET_ID id = 0;
        TICKET_OP op = STICKET_OP_NOP;
        ASSERT_EQ(reader.ParseOperation(type, id, op), eGetTicketOK);
        const KEY* table = nullptr;
        EXPECT_EQ(reader.GetPartialTable(table), c.result) << (&c - cases);
        std::vector<std::string> keys;
        // The table ends with a null pointer. table starts as null, so a failed call that leaves
        // it alone yields no keys.
        for (const KEY* key = table; key != nullptr && *key != nullptr; ++key)
            keys.push_back(*key);
        EXPECT_EQ(keys, c.keys) << (&c - cases);
    }
}
