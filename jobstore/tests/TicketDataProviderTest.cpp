/*
 * Tests the queue entry provider against the JDFTICKET table, and against CONTENT where an entry
 * is stored with its content rows. The tests add entries, whose ids the database assigns, run one
 * operation and compare the result through the provider's reads and through raw SQL. Captured log
 * lines show the order of columns and the number of statements. Many tests check that things which
 * belong together change together or not at all, using values the server refuses, callbacks that
 * decline, a second connection and a second thread.
 */
#include "JobStoreTestDatabase.h"

#include "ContentDataProvider.h"
#include "TicketDataProvider.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <thread>

namespace
{
// Sets the fields that ExpectSameRecord compares, except the queue entry id, which AddTicket fills
// in. A record with an id would be refused by AddTicket, so tests take a new one from here for
// each add.
TicketTableRecord FullRecord()
{
    TicketTableRecord record;
    record.m_previewCachedFilePath = L"/cache/p'1.png";
    record.m_previewRemoteUrl = L"http://front/preview";
    record.m_jdf = L"<JDF ID=\"n1\" JobID=\"J\u00f6b\"/>";
    record.m_holdDeviceId = L"dev1";
    record.m_jmfReturnUrl = L"http://front/return";
    record.m_uploadUrl = L"ftp://up/load";
    record.m_senderId = L"sender";
    record.m_submissionTime = TimeStamp(2026, 12, 14, 8, 0, 1);
    record.m_lastUpdateTime = TimeStamp(2026, 12, 14, 8, 30, 2);
    record.m_queueSubmissionParams = L"<QueueSubmissionParams/>";
    // The last character lies outside the basic plane and takes four bytes in UTF-8, so the column
    // has to store such characters for this to come back unchanged.
    record.m_statusMessage = L"waiting \U0001F5A8";
    // Zero is a set status. The unset value is -1, so this field must still appear among the
    // written columns.
    record.m_status = 0;
    record.m_state = 2;
    record.m_jobId = L"job";
    record.m_jobPartId = L"part";
    return record;
}

// Previous state, send status and end step are not compared here; the tests that depend on them
// check them on their own.
void ExpectSameRecord(const TicketTableRecord& a, const TicketTableRecord& b)
{
    // Texts are compared inside EXPECT_TRUE, so a failure names the field but does not print the
    // two values.
    EXPECT_TRUE(a.m_previewCachedFilePath == b.m_previewCachedFilePath);
    EXPECT_TRUE(a.m_previewRemoteUrl == b.m_previewRemoteUrl);
    EXPECT_TRUE(a.m_queueEntryId == b.m_queueEntryId);
    EXPECT_TRUE(a.m_jdf == b.m_jdf);
    EXPECT_TRUE(a.m_holdDeviceId == b.m_holdDeviceId);
    EXPECT_TRUE(a.m_jmfReturnUrl == b.m_jmfReturnUrl);
    EXPECT_TRUE(a.m_uploadUrl == b.m_uploadUrl);
    EXPECT_TRUE(a.m_senderId == b.m_senderId);
    EXPECT_EQ(a.m_submissionTime, b.m_submissionTime);
    EXPECT_EQ(a.m_lastUpdateTime, b.m_lastUpdateTime);
    EXPECT_TRUE(a.m_queueSubmissionParams == b.m_queueSubmissionParams);
    EXPECT_TRUE(a.m_statusMessage == b.m_statusMessage);
    EXPECT_EQ(a.m_status, b.m_status);
    EXPECT_EQ(a.m_state, b.m_state);
    EXPECT_TRUE(a.m_jobId == b.m_jobId);
    EXPECT_TRUE(a.m_jobPartId == b.m_jobPartId);
}
} // namespace

class TicketProviderTest : public JobStoreDatabaseTest
{
protected:
    void SetUp() override
    {
        JobStoreDatabaseTest::SetUp();
        m_provider = std::make_unique<CTicketDataProvider>(m_interface.get());
    }

    // Adds an entry of the device in the state; its id.
    std::wstring Add(const std::wstring& device, int state, const std::wstring& job = L"",
                     const std::wstring& part = L"", const std::wstring& sender = L"")
    {
        TicketTableRecord record;
        record.m_holdDeviceId = device;
        // A state of -1 counts as unset and leaves the column NULL. Some tests use this to get an
        // entry without a state.
        record.m_state = state;
        record.m_jobId = job;
        record.m_jobPartId = part;
        record.m_senderId = sender;
        EXPECT_TRUE(m_provider->AddTicket(&record));
        return record.m_queueEntryId;
    }

    std::unique_ptr<CTicketDataProvider> m_provider;
};

TEST_F(TicketProviderTest, AddTicketStoresEveryFieldInOrderAndReadsItBack)
{
    TicketTableRecord record = FullRecord();
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddTicket(&record));
    // The id comes from the database as text. It is 1 only when the table starts empty with a
    // fresh counter.
    EXPECT_EQ(L"1", record.m_queueEntryId);
    // This is the insert's own order and differs from the order an update uses. QENTRYID is not in
    // the list, because the database assigns it.
    EXPECT_EQ((std::vector<std::string>{"JDF", "HOLDDEVID", "JMFRETURL", "PREVIEWCACHEDFILEPATH", "PREVIEWREMOTEURL",
                                        "UPLOADURL", "SENDERID", "SUBTIME", "LASTUPDATETIME", "QSUBSPARAMS",
                                        "STATUSMSG", "STATUS", "STATE", "JOBID", "JOBPARTID"}),
              WrittenColumns(log, "JDFTICKET"));

    TicketTableRecord read;
    ASSERT_TRUE(m_provider->GetTicketRecord(L"1", &read));
    ExpectSameRecord(record, read);
    // The raw column holds the same clock time that was put in, so no time zone shift happens on
    // the way.
    EXPECT_EQ("2026-12-14 08:00:01", Value("SELECT SUBTIME FROM JDFTICKET"));

    // A record that has an id already is refused.
    EXPECT_FALSE(m_provider->AddTicket(&record));
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM JDFTICKET"));
}

TEST_F(TicketProviderTest, AnIdThatDiffersFromAStoredOneOnlyInTrailingSpacesNamesNoEntry)
{
    const std::wstring id = Add(L"DEV", 2, L"JOB");
    TicketTableRecord read;
    EXPECT_TRUE(m_provider->GetTicketRecord(id, &read));
    // A text comparison in the database can ignore trailing spaces, so "1 " could otherwise find
    // entry 1. ReadTicketRecord reports the row as missing, where GetTicketRecord just returns
    // false.
    for (const std::wstring& other : {id + L" ", id + L"  "})
    {
        EXPECT_EQ(ERowRead::Missing, m_provider->ReadTicketRecord(other, &read));
        EXPECT_FALSE(m_provider->GetTicketRecord(other, &read));
    }
}

TEST_F(TicketProviderTest, AddTicketLeavesUnsetFieldsNull)
{
    TicketTableRecord record;
    record.m_jobId = L"job";
    CLogCapture log;
    ASSERT_TRUE(m_provider->AddTicket(&record));
    // Only the job was set, so the insert names only that column and the others stay NULL.
    EXPECT_EQ(std::vector<std::string>{"JOBID"}, WrittenColumns(log, "JDFTICKET"));
    EXPECT_EQ("NULL", Value("SELECT STATE FROM JDFTICKET"));
    EXPECT_EQ("NULL", Value("SELECT SUBTIME FROM JDFTICKET"));
    TicketTableRecord read;
    ASSERT_TRUE(m_provider->GetTicketRecord(record.m_queueEntryId, &read));
    // NULL columns come back as the unset values: -1 for numbers, a zero time and empty text. Such
    // a record can be written again without turning NULL into a real value.
    EXPECT_EQ(-1, read.m_state);
    EXPECT_EQ(-1, read.m_status);
    EXPECT_TRUE(read.m_submissionTime.IsZero());
    EXPECT_EQ(L"", read.m_jdf);
}

// HOLDDEVID holds 255 characters: a longer one fails on the server. An add
// is one statement that fails whole; what an update wrote before the
// failure is taken back with it.
TEST_F(TicketProviderTest, AFailedWriteFailsAnAddOrAnUpdateLeavingNothingOfEither)
{
    TicketTableRecord record = FullRecord();
    record.m_holdDeviceId = std::wstring(300, L'd');
    CLogCapture log;
    EXPECT_FALSE(m_provider->AddTicket(&record));
    // The log names the full fifteen columns, so the insert was really sent and it was the server
    // that refused it.
    EXPECT_EQ(15u, WrittenColumns(log, "JDFTICKET").size());
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM JDFTICKET")) << "a half-written entry stayed";

    TicketTableRecord stored = FullRecord();
    ASSERT_TRUE(m_provider->AddTicket(&stored));
    // Differs from the stored "job", so that any part of the failed update that stayed would be
    // visible in the row.
    record.m_jobId = L"changed";
    log.Clear();
    EXPECT_FALSE(m_provider->UpdateTicketRecord(stored.m_queueEntryId, record));
    // HOLDDEVID, which fails, is named first, and the other columns follow it in the log. JOBID
    // was thus part of the attempt, and its old value below shows that the attempt was undone.
    EXPECT_EQ((std::vector<std::string>{"HOLDDEVID", "JDF", "JMFRETURL", "PREVIEWCACHEDFILEPATH", "PREVIEWREMOTEURL",
                                        "JOBID", "JOBPARTID", "LASTUPDATETIME", "QSUBSPARAMS", "SENDERID", "STATUS",
                                        "STATE", "STATUSMSG", "SUBTIME", "UPLOADURL"}),
              WrittenColumns(log, "JDFTICKET"));
    EXPECT_EQ("job", Value("SELECT JOBID FROM JDFTICKET")) << "a part of the failed update stayed";
}

TEST_F(TicketProviderTest, UpdateWritesOnlyTheFieldsThatAreSet)
{
    TicketTableRecord record = FullRecord();
    ASSERT_TRUE(m_provider->AddTicket(&record));
    TicketTableRecord change;
    // A change with no field set is refused, as is an empty id, so a true result means there was
    // something to write and an entry to write it to.
    EXPECT_FALSE(m_provider->UpdateTicketRecord(record.m_queueEntryId, change));
    EXPECT_FALSE(m_provider->UpdateTicketRecord(L"", record));
    change.m_jdf = L"<JDF ID=\"n2\"/>";
    EXPECT_TRUE(m_provider->UpdateTicketRecord(record.m_queueEntryId, change));
    TicketTableRecord read;
    ASSERT_TRUE(m_provider->GetTicketRecord(record.m_queueEntryId, &read));
    // Putting the one changed field into the original record gives the expected row, so the
    // comparison also shows that the remaining fields were left alone.
    record.m_jdf = change.m_jdf;
    ExpectSameRecord(record, read);
}

TEST_F(TicketProviderTest, SingleColumnReadsAndWrites)
{
    TicketTableRecord record = FullRecord();
    // Each of these characters takes two bytes in UTF-8, so the message is 10000 bytes long. It
    // has to come back without being cut.
    const std::wstring longMessage(5000, L'\u00e4');
    ASSERT_TRUE(m_provider->AddTicket(&record));
    const std::wstring id = record.m_queueEntryId;

    std::wstring text;
    int number = -7;
    EXPECT_TRUE(m_provider->GetJDF(id, text));
    EXPECT_TRUE(text == record.m_jdf);
    // An unknown id is no error for this read: it returns true and empties the text.
    // GetTicketStatusMsg does the same below, while GetTicketRecord returns false for such an id.
    EXPECT_TRUE(m_provider->GetJDF(L"404", text));
    EXPECT_EQ(L"", text);
    // An empty JDF is refused, whereas an empty status message is accepted further down and clears
    // the stored one.
    EXPECT_FALSE(m_provider->UpdateJDF(id, L""));
    EXPECT_TRUE(m_provider->UpdateJDF(id, L"<JDF/>"));
    EXPECT_TRUE(m_provider->GetJDF(id, text));
    EXPECT_EQ(L"<JDF/>", text);

    EXPECT_TRUE(m_provider->GetHoldDeviceID(id, text));
    EXPECT_EQ(L"dev1", text);
    EXPECT_TRUE(m_provider->GetSenderID(id, text));
    EXPECT_EQ(L"sender", text);
    EXPECT_TRUE(m_provider->UpdateTicketStatusMsg(id, longMessage));
    EXPECT_TRUE(m_provider->GetTicketStatusMsg(id, text));
    EXPECT_TRUE(text == longMessage);
    EXPECT_TRUE(m_provider->UpdateTicketStatusMsg(id, L""));
    EXPECT_TRUE(m_provider->GetTicketStatusMsg(id, text));
    EXPECT_EQ(L"", text);
    EXPECT_TRUE(m_provider->GetTicketStatusMsg(L"404", text));
    EXPECT_EQ(L"", text);

    EXPECT_TRUE(m_provider->UpdateTicketStatus(id, 17));
    EXPECT_TRUE(m_provider->GetTicketStatus(id, number));
    EXPECT_EQ(17, number);
    std::wstring sendId = id;
    EXPECT_TRUE(m_provider->Update_JDFSendStatus(sendId, -2));
    EXPECT_EQ("-2", Value("SELECT JDFSENDSTATUS FROM JDFTICKET"));

    // Empty ids are refused before any statement.
    text = L"kept";
    EXPECT_FALSE(m_provider->GetHoldDeviceID(L"", text));
    EXPECT_FALSE(m_provider->GetSenderID(L"", text));
    EXPECT_FALSE(m_provider->GetTicketStatusMsg(L"", text));
    EXPECT_FALSE(m_provider->UpdateTicketStatusMsg(L"", L"x"));
    EXPECT_FALSE(m_provider->GetTicketStatus(L"", number));
    // The refused calls leave their output argument as it was, unlike a read for an unknown id,
    // which empties it.
    EXPECT_EQ(L"kept", text);
    TicketTableRecord none;
    EXPECT_FALSE(m_provider->GetTicketRecord(L"", &none));
    EXPECT_FALSE(m_provider->GetTicketRecord(L"404", &none));

    EXPECT_TRUE(m_provider->RemoveTicket(id));
    // Removing an entry that is already gone succeeds as well, so callers may repeat a removal.
    EXPECT_TRUE(m_provider->RemoveTicket(id));
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM JDFTICKET"));
}

// The states go 1, 3, 5, with PREVSTATE following one step behind as 1 and then 3. The first
// restore brings back 3. The second leaves 3 as well, so a restore does not swap the two states
// and never returns to 5.
TEST_F(TicketProviderTest, SetJDFStateKeepsThePreviousStateForRestoreState)
{
    const std::wstring id = Add(L"dev", 1);
    int state = -1;
    ASSERT_TRUE(m_provider->SetJDFState(id, 3));
    EXPECT_TRUE(m_provider->GetJDFState(id, state));
    EXPECT_EQ(3, state);
    EXPECT_EQ("1", Value("SELECT PREVSTATE FROM JDFTICKET"));
    ASSERT_TRUE(m_provider->SetJDFState(id, 5));
    EXPECT_EQ("3", Value("SELECT PREVSTATE FROM JDFTICKET"));
    ASSERT_TRUE(m_provider->RestoreState(id));
    ASSERT_TRUE(m_provider->RestoreState(id));
    EXPECT_TRUE(m_provider->GetJDFState(id, state));
    EXPECT_EQ(3, state);
}

TEST_F(TicketProviderTest, PrinterStatusIsWrittenWholeUnlessTheEntryIsFinished)
{
    const std::wstring running = Add(L"dev", 1);
    bool finished = true;
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(running, 6, L"50", 1, finished, true));
    EXPECT_FALSE(finished);
    // The call passed the end mark, but state 1 is not an end, so no end step is set.
    EXPECT_EQ("NULL", Value("SELECT IFNULL(ENDSTEP, 'NULL') FROM JDFTICKET"));
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(running, 11, L"Printed", 7, finished, true));
    EXPECT_FALSE(finished);
    // PREVSTATE is 1 because the write before stored state 1 over state 1, and this one replaced
    // that 1 by 7.
    EXPECT_EQ("11|Printed|1|7", Value("SELECT CONCAT_WS('|', STATUS, STATUSMSG, PREVSTATE, STATE) FROM JDFTICKET"));
    // The end's work is due with the end.
    EXPECT_EQ("2", Value("SELECT ENDSTEP FROM JDFTICKET"));
    // Cleared here so that the writes below would show if they set the end step a second time.
    ASSERT_TRUE(m_provider->UpdateEndStep(running, EndStep_None));

    // A finished entry never goes back, nor is its end due again.
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(running, 6, L"Image Printed", 1, finished));
    EXPECT_TRUE(finished);
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(running, 11, L"Printed", 7, finished, true));
    EXPECT_TRUE(finished);
    EXPECT_EQ("11|Printed|1|7", Value("SELECT CONCAT_WS('|', STATUS, STATUSMSG, PREVSTATE, STATE) FROM JDFTICKET"));
    TicketTableRecord read;
    ASSERT_TRUE(m_provider->GetTicketRecord(running, &read));
    EXPECT_EQ(EndStep_None, read.m_endStep);

    EXPECT_FALSE(m_provider->UpdatePrinterStatus(L"", 6, L"", 1, finished));
    // A refused call also resets the flag, which was true from the call before.
    EXPECT_FALSE(finished);

    // An end written without the mark leaves ENDSTEP alone.
    const std::wstring unmarked = Add(L"dev", 1);
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(unmarked, 12, L"Deleted", 8, finished));
    EXPECT_EQ("8|NULL", Value("SELECT CONCAT(STATE, '|', IFNULL(ENDSTEP, 'NULL')) FROM JDFTICKET WHERE QENTRYID = '" +
                              std::string(unmarked.begin(), unmarked.end()) + "'"));

    // Nor does an entry being removed.
    const std::wstring removed = Add(L"dev", 4);
    // The entry in state 4 is treated like a finished one: the flag is set, the state stays 4 and
    // the status stays NULL.
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(removed, 12, L"Deleted", 8, finished));
    EXPECT_TRUE(finished);
    EXPECT_EQ("4|NULL", Value("SELECT CONCAT(STATE, '|', IFNULL(STATUS, 'NULL')) FROM JDFTICKET WHERE QENTRYID = '" +
                              std::string(removed.begin(), removed.end()) + "'"));
}

// The printer status lands in one UPDATE that must keep the state before,
// leave final rows and other rows alone, and still tell a missing row from
// an unchanged one.
TEST_F(TicketProviderTest, PrinterStatusIsOneConditionalWrite)
{
    const std::wstring waiting = Add(L"dev", 2);
    const std::wstring aborted = Add(L"dev", 8);
    const std::wstring stateless = Add(L"dev", -1);
    // Each column gets its own IFNULL, because CONCAT_WS would drop a NULL and shift the later
    // values to the left.
    const auto row = [&](const std::wstring& id) {
        return Value("SELECT CONCAT_WS('|', IFNULL(STATUS, 'NULL'), IFNULL(STATUSMSG, 'NULL'), "
                     "IFNULL(PREVSTATE, 'NULL'), IFNULL(STATE, 'NULL')) FROM JDFTICKET WHERE QENTRYID = '" +
                     std::string(id.begin(), id.end()) + "'");
    };
    const std::string abortedRow = row(aborted);

    bool finished = true;
    CLogCapture log;
    // The apostrophe, the percent sign and the umlaut have to reach the column unchanged, however
    // the statement is put together.
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(waiting, 6, L"it's 50% über", 1, finished));
    EXPECT_FALSE(finished);
    // One entry means one UPDATE, although status, message, previous state and state all change.
    EXPECT_EQ((std::vector<std::string>{"STATUS"}), WrittenColumns(log, "JDFTICKET"));
    // The literal is split after \xbc because "b" and "e" are hex digits and would be read as part
    // of the escape. The 2 before the last field is the state the entry had before this write.
    EXPECT_EQ("6|it's 50% \xc3\xbc" "ber|2|1", row(waiting));

    // A repeat keeps the state it replaces; once nothing changes it still
    // answers as written.
    for (int repeat = 0; repeat < 2; ++repeat)
    {
        finished = true;
        ASSERT_TRUE(m_provider->UpdatePrinterStatus(waiting, 6, L"it's 50% über", 1, finished));
        EXPECT_FALSE(finished);
        EXPECT_EQ("6|it's 50% \xc3\xbc" "ber|1|1", row(waiting));
    }

    finished = false;
    // State 8 is final, so a late "Printing" must not bring the entry back. The row is compared as
    // a whole with its text from before.
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(aborted, 2, L"Printing", 1, finished));
    EXPECT_TRUE(finished);
    EXPECT_EQ(abortedRow, row(aborted));

    // A row without a state takes one.
    finished = true;
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(stateless, 1, L"", 2, finished));
    EXPECT_FALSE(finished);
    // The empty message is stored as empty text, not as NULL. PREVSTATE stays NULL because there
    // was no state to keep.
    EXPECT_EQ("1||NULL|2", row(stateless));

    finished = true;
    // A missing entry is a failure and not a finished entry, so the result is false and the flag
    // is cleared.
    EXPECT_FALSE(m_provider->UpdatePrinterStatus(L"404", 6, L"50", 1, finished));
    EXPECT_FALSE(finished);
    EXPECT_EQ("", row(L"404"));
}

TEST_F(TicketProviderTest, RestoreStateWithoutAPreviousStateKeepsTheState)
{
    const std::wstring id = Add(L"dev", 3);
    // The entry was added with a state but no previous one. Restoring fails here and does not
    // write NULL into STATE. An unknown id fails in the same way.
    EXPECT_FALSE(m_provider->RestoreState(id));
    int state = -1;
    EXPECT_TRUE(m_provider->GetJDFState(id, state));
    EXPECT_EQ(3, state);
    EXPECT_FALSE(m_provider->RestoreState(L"404"));
}

// A write of STATE that depends on the state read lands only while the
// row still holds that state.
TEST_F(TicketProviderTest, ConditionalStateWritesLandOnlyOverTheStateTheyExpect)
{
    const std::wstring id = Add(L"dev", 2);
    const auto state = [&] {
        // The start value -9 is not used as a state here, so a read that does not fill it is
        // noticed.
        int read = -9;
        EXPECT_TRUE(m_provider->GetJDFState(id, read));
        return read;
    };
    // The caller expects state 1 but the row holds 2, so nothing is written. PREVSTATE must stay
    // NULL too, or a later restore would bring back a state from a change that never took place.
    EXPECT_FALSE(m_provider->ChangeJDFState(id, 1, 3));
    EXPECT_EQ(2, state());
    EXPECT_EQ("NULL", Value("SELECT PREVSTATE FROM JDFTICKET"));
    EXPECT_TRUE(m_provider->ChangeJDFState(id, 2, 3));
    EXPECT_EQ(3, state());
    EXPECT_EQ("2", Value("SELECT PREVSTATE FROM JDFTICKET"));
    // The row is in state 3, so a restore that expects 2 does nothing. With 3 expected, the next
    // call brings back the 2 kept in PREVSTATE.
    EXPECT_FALSE(m_provider->RestoreStateFrom(id, 2));
    EXPECT_EQ(3, state());
    EXPECT_TRUE(m_provider->RestoreStateFrom(id, 3));
    EXPECT_EQ(2, state());
    EXPECT_FALSE(m_provider->ChangeJDFState(L"404", 2, 3));
    EXPECT_FALSE(m_provider->ChangeJDFState(L"", 2, 3));

    // Without a previous state there is nothing to restore.
    const std::wstring held = Add(L"dev", 3);
    EXPECT_FALSE(m_provider->RestoreStateFrom(held, 3));
    // An entry stored with one has it.
    TicketTableRecord record;
    record.m_state = 3;
    record.m_prevState = 2;
    ASSERT_TRUE(m_provider->AddTicket(&record));
    TicketTableRecord read;
    ASSERT_TRUE(m_provider->GetTicketRecord(record.m_queueEntryId, &read));
    EXPECT_EQ(2, read.m_prevState);
    EXPECT_TRUE(m_provider->RestoreStateFrom(record.m_queueEntryId, 3));
}

TEST_F(TicketProviderTest, IdListsComeBackLastRowFirst)
{
    const std::wstring a = Add(L"dev", 2), b = Add(L"other", 2), c = Add(L"dev", 3), d = Add(L"dev", 2);
    // The entries were added as a, b, c, d. Without b, which belongs to another device, the last
    // one added comes first.
    EXPECT_EQ((std::list<std::wstring>{d, c, a}), m_provider->GetAllQueueEntryIds(L"dev"));
    // Without a condition the server picks the order: the list reverses it.
    CSqlRows rows;
    ASSERT_TRUE(Sql("SELECT QENTRYID FROM JDFTICKET", &rows));
    // Pushing each row to the front reverses the server's own answer, so the expectation holds
    // whichever index the server reads.
    std::list<std::wstring> serverOrder;
    for (const auto& row : rows.rows)
        serverOrder.push_front(std::wstring(row[0]->begin(), row[0]->end()));
    EXPECT_EQ(serverOrder, m_provider->GetAllQueueEntryIDs());
    EXPECT_EQ((std::list<std::wstring>{d, a}), m_provider->GetTicketRecords(L"dev", 2));
    EXPECT_TRUE(m_provider->GetTicketRecords(L"none", 2).empty());

    std::wstring id = b;
    ASSERT_TRUE(m_provider->Update_JDFSendStatus(id, -2));
    id = c;
    ASSERT_TRUE(m_provider->Update_JDFSendStatus(id, -2));
    // The list already has an element, to show that the read appends and does not replace what is
    // there.
    std::list<std::wstring> ids{L"earlier"};
    EXPECT_TRUE(m_provider->GetRecords(ids, -2));
    EXPECT_EQ((std::list<std::wstring>{L"earlier", c, b}), ids);
    // The same entries in the same order with their state, appended.
    std::vector<TicketTableRecord> marked(1);
    EXPECT_TRUE(m_provider->GetMarkedQueueEntries(-2, marked));
    ASSERT_EQ(3u, marked.size());
    EXPECT_EQ(c, marked[1].m_queueEntryId);
    EXPECT_EQ(3, marked[1].m_state);
    EXPECT_EQ(b, marked[2].m_queueEntryId);
    EXPECT_EQ(2, marked[2].m_state);
    marked.clear();
    EXPECT_TRUE(m_provider->GetMarkedQueueEntries(4, marked));
    EXPECT_TRUE(marked.empty());
}

// The entry of the other device lies between the two that are expected, so both the device filter
// and the reversed order are checked.
TEST_F(TicketProviderTest, QueueEntriesComeInOneReadLastRowFirst)
{
    const std::wstring a = Add(L"dev", 2, L"job-a", L"p1"), b = Add(L"other", 3, L"job-b"),
                       c = Add(L"dev", -1, L"job-c", L"p3");
    std::vector<TicketTableRecord> entries;
    ASSERT_TRUE(m_provider->GetQueueEntries(L"dev", entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(c, entries[0].m_queueEntryId);
    EXPECT_EQ(L"job-c", entries[0].m_jobId);
    EXPECT_EQ(L"p3", entries[0].m_jobPartId);
    // The state was never stored, and a NULL state comes back as -1 in this list too.
    EXPECT_EQ(-1, entries[0].m_state);
    EXPECT_TRUE(entries[0].m_statusMessage.empty());
    EXPECT_EQ(a, entries[1].m_queueEntryId);
    EXPECT_EQ(2, entries[1].m_state);
    EXPECT_TRUE(entries[1].m_jdf.empty());

    // Without a condition the server picks the order (not necessarily that
    // of GetAllQueueEntryIDs, which reads another index).
    std::vector<TicketTableRecord> all;
    ASSERT_TRUE(m_provider->GetQueueEntries(all));
    std::vector<std::wstring> ids;
    for (const TicketTableRecord& entry : all)
        ids.push_back(entry.m_queueEntryId);
    // The order is left open here, so both sides are compared sorted. The ids are single digits,
    // so their text order is also their order of adding.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<std::wstring>{a, b, c}), ids);
}

namespace
{
// "id state job" of each entry, in list order.
std::vector<std::wstring> Listed(const std::vector<TicketTableRecord>& entries)
{
    // Turning the entries into text lets whole lists be compared at once and makes a failure
    // readable.
    std::vector<std::wstring> rows;
    for (const TicketTableRecord& entry : entries)
        rows.push_back(entry.m_queueEntryId + L" " + std::to_wstring(entry.m_state) + L" " + entry.m_jobId);
    return rows;
}
} // namespace

// Pages in a row list what one read lists, in its order (the table's, last
// id first); a first page may be kept, but a write of this process shows in
// the next one and a write of another program within a second.
TEST_F(TicketProviderTest, QueueEntryPagesListTheEntriesOfOneReadAndShowEveryWriteAtOnce)
{
    // The numbers 0, 3 and 6 go to "other" and 1, 2, 4 and 5 to "dev". That gives the four and
    // seven entries expected below.
    for (int i = 0; i < 7; ++i)
        Add(i % 3 ? L"dev" : L"other", i, L"job-" + std::to_wstring(i));
    // Reads page after page, passing the last id seen as the point to go on from; an empty id asks
    // for the first page. A page shorter than count ends the loop. With four entries and a count
    // of 2 there are two full pages and then an empty one.
    const auto paged = [&](const std::optional<std::wstring>& device, int count) {
        std::vector<TicketTableRecord> all;
        std::wstring after;
        for (size_t read = count; static_cast<int>(read) == count;)
        {
            const size_t before = all.size();
            EXPECT_TRUE(m_provider->GetQueueEntryPage(device, after, count, all));
            read = all.size() - before;
            // An empty page keeps the old position. If there are no entries at all, the list is
            // empty and has no last element to take an id from.
            if (read > 0)
                after = all.back().m_queueEntryId;
        }
        return Listed(all);
    };
    // An absent device means the entries of all devices, which is not the same as an empty device
    // name.
    for (const std::optional<std::wstring>& device : {std::optional<std::wstring>(L"dev"), std::optional<std::wstring>()})
    {
        std::vector<TicketTableRecord> one;
        ASSERT_TRUE(device ? m_provider->GetQueueEntries(*device, one) : m_provider->GetQueueEntries(one));
        std::vector<std::wstring> expected = Listed(one);
        ASSERT_EQ(expected.size(), device ? 4u : 7u);
        // The ids are sorted as text, which agrees with their numeric order only while they have
        // the same number of digits. From ten entries on, "9" would sort ahead of "10" and this
        // expectation would no longer hold.
        std::sort(expected.begin(), expected.end(), std::greater<std::wstring>());
        EXPECT_EQ(Listed(one), expected) << "one read lists the last id first";
        // The counts cover single rows, a size that divides four but not seven, exactly the number
        // of "dev" entries, and more than there are.
        for (int count : {1, 2, 4, 100})
            EXPECT_EQ(paged(device, count), expected) << count;
    }

    std::vector<TicketTableRecord> page;
    ASSERT_TRUE(m_provider->GetQueueEntryPage(L"dev", L"", 1, page));
    ASSERT_EQ(page.size(), 1u);
    const std::wstring first = page[0].m_queueEntryId;
    ASSERT_TRUE(m_provider->SetJDFState(first, 8));
    // The page still holds the row read before and the read appends to it, so the new row is the
    // last element.
    ASSERT_TRUE(m_provider->GetQueueEntryPage(L"dev", L"", 1, page));
    EXPECT_EQ(page.back().m_state, 8);
    // This write goes past the provider, as one of another program would. A first page that was
    // kept can therefore still show the old state for a moment, and the loop below asks again
    // until the new one appears.
    ASSERT_TRUE(Sql("UPDATE JDFTICKET SET STATE = 4"));
    // The limit only keeps a failing test from looping forever. The check after the loop decides
    // the outcome.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do
    {
        page.clear();
        ASSERT_TRUE(m_provider->GetQueueEntryPage(L"dev", L"", 1, page));
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(page[0].m_queueEntryId, first);
    } while (page[0].m_state != 4 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(page[0].m_state, 4) << "a row another program wrote";
    page.clear();
    EXPECT_TRUE(m_provider->GetQueueEntryPage(L"nobody", L"", 10, page));
    EXPECT_TRUE(page.empty());
}

TEST_F(TicketProviderTest, FindsJobsByJobPartAndSender)
{
    const std::wstring first = Add(L"dev", 2, L"job", L"p1", L"s");
    Add(L"dev", 2, L"job", L"p2", L"s");
    const std::wstring other = Add(L"dev", 2, L"solo", L"p1", L"s");
    struct Case
    {
        const wchar_t* job;
        const wchar_t* part;
        const wchar_t* sender;
        bool present;
        std::wstring id;
    };
    // "job" without a part matches two entries and gives the id of the first one added. Parts are
    // compared with case, so P1 does not find p1. When nothing matches, the id stays empty.
    const Case cases[] = {
        {L"job", L"p1", L"s", true, first}, {L"job", L"", L"s", true, first}, // twice: still present
        {L"job", L"p1", L"t", false, L""},  {L"solo", L"", L"s", true, other},
        {L"none", L"", L"s", false, L""},   {L"job", L"P1", L"s", false, L""},
    };
    for (const Case& c : cases)
    {
        std::wstring id;
        EXPECT_EQ(c.present, m_provider->IsJobPresent(c.job, c.part, c.sender, id)) << c.job << c.part;
        EXPECT_EQ(c.id, id);
    }

    std::wstring part, id;
    // Unlike IsJobPresent, this lookup needs exactly one matching entry: two rows fail just as
    // none does. On success it also returns the part, which the caller did not know.
    EXPECT_FALSE(m_provider->GetQentryID(L"job", L"s", part, id)); // two rows
    EXPECT_FALSE(m_provider->GetQentryID(L"none", L"s", part, id));
    EXPECT_FALSE(m_provider->GetQentryID(L"", L"s", part, id));
    EXPECT_TRUE(m_provider->GetQentryID(L"solo", L"s", part, id));
    EXPECT_EQ(other, id);
    EXPECT_EQ(L"p1", part);
}

namespace
{
// Counts an entry's rows through a connection of its own, as another
// program sees them, at each step of its add.
class CCountingSteps : public INewQueueEntrySteps
{
public:
    // The given value is what RowsWritten answers. With false, the test plays the case where the
    // entry's files could not be put in place, and the add has to be undone.
    explicit CCountingSteps(bool placed) : m_placed(placed) {}

    void TicketRowWritten(const std::wstring& id) override { m_seen.push_back("ticket written " + Counts(id)); }
    bool RowsWritten(const std::wstring& id) override
    {
        m_seen.push_back("rows written " + Counts(id));
        return m_placed;
    }
    // Gives the counts as "tickets/contents", for example "1/2" for a stored entry with two
    // content rows.
    std::string Counts(const std::wstring& id)
    {
        const std::string key(id.begin(), id.end());
        return Count("SELECT COUNT(*) FROM JDFTICKET WHERE QENTRYID = '" + key + "'") + "/" +
               Count("SELECT COUNT(*) FROM CONTENT WHERE QENTRYID = '" + key + "'");
    }

    std::vector<std::string> m_seen;

private:
    std::string Count(const std::string& select)
    {
        CSqlRows rows;
        // A failed query gives "?" and not a number, so it cannot pass for a count of 0 in the
        // expected texts.
        if (!m_other.ExecuteSqlQuery(CSqlStatement(select), &rows) || rows.rows.empty() || !rows.rows[0][0])
            return "?";
        return *rows.rows[0][0];
    }

    bool m_placed;
    // A separate connection sees only what has been committed. Counting through the provider's own
    // connection would also show the rows of the transaction still open.
    CDatabaseConnection m_other{TestDatabase::Host(), TestDatabase::User(), TestDatabase::Password()};
};
} // namespace

TEST_F(TicketProviderTest, AQueueEntryIsStoredWholeInOneTransactionOrNotAtAll)
{
    ContentTableRecord first;
    first.m_cachedFilePath = L"/cache/1";
    ContentTableRecord second;
    second.m_cachedFilePath = L"/cache/2";
    ContentTableRecord unstorable = second;
    // A file type of 300 characters makes the insert of this content row fail. It comes second in
    // its case, so that the ticket and the first content row are already written and have to be
    // taken back.
    unstorable.m_fileType = std::wstring(300, L't');
    // Both steps are expected to see 0/0, because nothing is visible outside until the transaction
    // ends. When a content row is refused the second step is not reached, so only the first is
    // listed.
    const struct
    {
        const char* what;
        std::vector<ContentTableRecord> contents;
        bool placed;
        std::vector<std::string> seen;
    } cases[] = {
        {"stored", {first, second}, true, {"ticket written 0/0", "rows written 0/0"}},
        {"without content", {}, true, {"ticket written 0/0", "rows written 0/0"}},
        {"a content row refused", {first, unstorable}, true, {"ticket written 0/0"}},
        {"files not placed", {first}, false, {"ticket written 0/0", "rows written 0/0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An entry is stored only when both steps were reached and the second agreed. The refused
        // content row has one step, and the unplaced files have two but answer false.
        const bool stores = c.seen.size() == 2 && c.placed;
        TicketTableRecord ticket = FullRecord();
        std::vector<ContentTableRecord> contents = c.contents;
        CCountingSteps steps(c.placed);
        EXPECT_EQ(stores, m_provider->AddQueueEntry(&ticket, contents, steps));
        EXPECT_EQ(c.seen, steps.m_seen);
        if (!stores)
        {
            // The ticket had an id while the transaction was open. After the failure the ids are
            // unset again, so the records do not point to rows that do not exist and can be passed
            // to another add.
            EXPECT_TRUE(ticket.m_queueEntryId.empty());
            for (const ContentTableRecord& content : contents)
                EXPECT_EQ(-1, content.m_contentId);
            continue;
        }
        // Once the call has returned, the other connection sees the rows, so the transaction was
        // committed by then.
        EXPECT_EQ("1/" + std::to_string(c.contents.size()), steps.Counts(ticket.m_queueEntryId));
        TicketTableRecord stored;
        ASSERT_TRUE(m_provider->GetTicketRecord(ticket.m_queueEntryId, &stored));
        ExpectSameRecord(ticket, stored);
        const std::string id(ticket.m_queueEntryId.begin(), ticket.m_queueEntryId.end());
        for (const ContentTableRecord& content : contents)
        {
            // The contents were passed in without an entry id. The add gives them the ticket's new
            // id and their own content ids.
            EXPECT_TRUE(content.m_queueEntryId == ticket.m_queueEntryId);
            const std::string row = " FROM CONTENT WHERE CONTENTID = " + std::to_string(content.m_contentId);
            EXPECT_EQ(id, Value("SELECT QENTRYID" + row));
            const std::string path(content.m_cachedFilePath.begin(), content.m_cachedFilePath.end());
            EXPECT_EQ(path, Value("SELECT CACFILEPATH" + row));
        }
    }
    // Two of the four cases store an entry, one with two content rows and one with none, which
    // gives two rows in each table. The last count shows that no content row was left without its
    // ticket.
    EXPECT_EQ("2", Value("SELECT COUNT(*) FROM JDFTICKET"));
    EXPECT_EQ("2", Value("SELECT COUNT(*) FROM CONTENT"));
    EXPECT_EQ("0", Value("SELECT COUNT(*) FROM CONTENT WHERE QENTRYID NOT IN (SELECT QENTRYID FROM JDFTICKET)"));

    TicketTableRecord withId = FullRecord();
    withId.m_queueEntryId = L"7";
    std::vector<ContentTableRecord> none;
    CCountingSteps steps(true);
    EXPECT_FALSE(m_provider->AddQueueEntry(&withId, none, steps));
}

TEST_F(TicketProviderTest, ListsTheEntriesOfAJobOfOneSenderOrOfAll)
{
    const std::wstring p1 = Add(L"dev", 2, L"job", L"p1", L"s");
    const std::wstring p2 = Add(L"dev", 3, L"job", L"p2", L"s");
    // The same job and part from another sender. It may appear only when no sender is given.
    const std::wstring foreign = Add(L"dev", 2, L"job", L"p1", L"t");
    Add(L"dev", 2, L"solo", L"p1", L"s");
    // Joins id and part so that both are checked at once. The results are sorted, as are the
    // expected lists, because the order is not part of this test.
    const auto ids = [this](const wchar_t* job, const wchar_t* sender) {
        std::vector<TicketTableRecord> entries;
        EXPECT_TRUE(m_provider->GetJobQueueEntries(job, sender, entries));
        std::vector<std::wstring> found;
        for (const TicketTableRecord& entry : entries)
            found.push_back(entry.m_queueEntryId + L"|" + entry.m_jobPartId);
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<std::wstring> ofSender{p1 + L"|p1", p2 + L"|p2"};
    std::sort(ofSender.begin(), ofSender.end());
    EXPECT_EQ(ofSender, ids(L"job", L"s"));
    std::vector<std::wstring> ofAll{p1 + L"|p1", p2 + L"|p2", foreign + L"|p1"};
    std::sort(ofAll.begin(), ofAll.end());
    EXPECT_EQ(ofAll, ids(L"job", L""));
    EXPECT_TRUE(ids(L"none", L"s").empty());
}

TEST_F(TicketProviderTest, ChangeTicketIfWritesWhatItsDecisionSetsOnTheRowAsItIsNow)
{
    TicketTableRecord record = FullRecord();
    ASSERT_TRUE(m_provider->AddTicket(&record));
    const std::wstring id = record.m_queueEntryId;
    // Stored separately, so that the callback can show that it gets the row as it is now and not
    // as it was added.
    ASSERT_TRUE(m_provider->Update_JDFSendStatus(record.m_queueEntryId, 2));

    // No: nothing is written.
    bool asked = false;
    EXPECT_FALSE(m_provider->ChangeTicketIf(id, [&](const TicketTableRecord& now, TicketTableRecord& change) {
        asked = true;
        EXPECT_EQ(now.m_jdfSendStatus, 2);
        EXPECT_EQ(now.m_state, 2);
        EXPECT_TRUE(now.m_jdf == record.m_jdf);
        // The change is filled in although the answer is no. The state must stay 2, because only
        // the answer decides whether anything is written.
        change.m_state = 8;
        return false;
    }));
    EXPECT_TRUE(asked);
    EXPECT_EQ("2", Value("SELECT STATE FROM JDFTICKET"));

    // Yes: the set fields, and the state before in PREVSTATE.
    EXPECT_TRUE(m_provider->ChangeTicketIf(id, [](const TicketTableRecord&, TicketTableRecord& change) {
        change.m_state = 8;
        change.m_statusMessage = L"failed";
        change.m_jdfSendStatus = 1;
        return true;
    }));
    TicketTableRecord read;
    ASSERT_TRUE(m_provider->GetTicketRecord(id, &read));
    EXPECT_EQ(read.m_state, 8);
    EXPECT_TRUE(read.m_statusMessage == L"failed");
    EXPECT_EQ(read.m_jdfSendStatus, 1);
    EXPECT_TRUE(read.m_jdf == record.m_jdf);
    EXPECT_EQ("2", Value("SELECT PREVSTATE FROM JDFTICKET"));

    // No row: nothing to decide on.
    asked = false;
    // For an unknown id the callback is not called, so it can rely on being given an existing row.
    EXPECT_FALSE(m_provider->ChangeTicketIf(L"404", [&](const TicketTableRecord&, TicketTableRecord&) {
        asked = true;
        return true;
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM JDFTICKET"));
}

TEST_F(TicketProviderTest, ChangeTicketIfAddsAndRemovesContentRowsWithItsChangeOrNotAtAll)
{
    TicketTableRecord record = FullRecord();
    ASSERT_TRUE(m_provider->AddTicket(&record));
    const std::wstring id = record.m_queueEntryId;
    ContentTableRecord old;
    old.m_queueEntryId = id;
    old.m_cachedFilePath = L"/cache/old";
    CContentDataProvider contents(m_interface.get());
    ASSERT_TRUE(contents.AddRecord(&old));
    ContentTableRecord added;
    added.m_cachedFilePath = L"/cache/new";
    ContentTableRecord unstorable = added;
    unstorable.m_fileType = std::wstring(300, L't');
    const auto newTicket = [](const TicketTableRecord&, TicketTableRecord& change) {
        change.m_jdf = L"<JDF ID=\"n2\"/>";
        return true;
    };

    std::vector<ContentTableRecord> refused{added, unstorable};
    // The first new content row can be stored but the second cannot. The first row, the new JDF
    // and the removal of the old row must therefore be undone together.
    EXPECT_FALSE(m_provider->ChangeTicketIf(id, newTicket, refused, {old.m_contentId}));
    std::vector<ContentTableRecord> declined{added};
    EXPECT_FALSE(m_provider->ChangeTicketIf(
        id, [](const TicketTableRecord&, TicketTableRecord&) { return false; }, declined, {old.m_contentId}));
    EXPECT_EQ(declined[0].m_contentId, -1);
    // GROUP_CONCAT joins the paths of all content rows. Getting exactly the old path shows both
    // that no new row stayed and that the old one was not removed, after the refusal as well as
    // after the declined change.
    EXPECT_EQ("/cache/old", Value("SELECT GROUP_CONCAT(CACFILEPATH) FROM CONTENT"));
    // The literal is split after \xb6 because the following "b" would be read as a hex digit of
    // the escape.
    EXPECT_EQ("<JDF ID=\"n1\" JobID=\"J\xc3\xb6" "b\"/>", Value("SELECT JDF FROM JDFTICKET"));

    std::vector<ContentTableRecord> stored{added};
    ASSERT_TRUE(m_provider->ChangeTicketIf(id, newTicket, stored, {old.m_contentId}));
    // On success the new content row has been given the entry's id and its own content id, which
    // the next check uses to find it.
    EXPECT_TRUE(stored[0].m_queueEntryId == id);
    EXPECT_EQ("/cache/new", Value("SELECT CACFILEPATH FROM CONTENT WHERE CONTENTID = " +
                                  std::to_string(stored[0].m_contentId)));
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM CONTENT"));
    EXPECT_EQ("<JDF ID=\"n2\"/>", Value("SELECT JDF FROM JDFTICKET"));
}

// Another writer of the row waits from the read to the write: what was
// decided on is what was changed.
TEST_F(TicketProviderTest, ChangeTicketIfHoldsTheRowFromItsReadToItsWrite)
{
    const std::wstring id = Add(L"dev", 2);
    // Written by the second thread and read in the callback, so it has to be atomic.
    std::atomic<bool> otherWrote{false};
    std::thread other;
    EXPECT_TRUE(m_provider->ChangeTicketIf(id, [&](const TicketTableRecord& now, TicketTableRecord& change) {
        // Started inside the callback, which runs after the row was read and before it is written.
        // The second writer uses a provider of its own on the same interface and has to wait for
        // the row.
        other = std::thread([&] {
            CTicketDataProvider(m_interface.get()).UpdateTicketStatusMsg(id, L"other");
            otherWrote = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(otherWrote) << "the other writer changed the row while it was decided on";
        // The new state is computed from the one just read: 2 + 5 = 7. It would be wrong if the
        // row could change in between.
        change.m_state = now.m_state + 5;
        change.m_statusMessage = L"mine";
        return true;
    }));
    // The join has to come after ChangeTicketIf returns. Inside the callback it would wait for a
    // writer that is itself waiting for the row, and neither would ever go on.
    other.join();
    EXPECT_EQ("7", Value("SELECT STATE FROM JDFTICKET"));
    EXPECT_EQ("other", Value("SELECT STATUSMSG FROM JDFTICKET")) << "the other write came after the change";
}

// The store compares the bytes the handle loaded: a text that differs only
// in case or trailing spaces was replaced, whatever the column's collation.
TEST_F(TicketProviderTest, StoreJDFIfStoresOnlyOverTheExpectedTextByteForByte)
{
    using Store = ITicketDataProvider::EJDFStore;
    const std::wstring loaded = L"<JDF ID=\"n1\" JobID=\"J\u00f6b\"/>";
    const std::wstring mine = L"<JDF ID=\"n1\" JobID=\"J\u00f6b\" Status=\"Completed\"/>";
    // The field stored is what the row holds when the call is made, while loaded is always passed
    // as the expected text. A row that already holds the new text counts as stored even if it no
    // longer matches loaded. An empty new text is not stored, and an emptied row counts as
    // replaced.
    const struct
    {
        const char* name;
        std::wstring stored;
        std::wstring jdf;
        Store result;
        std::wstring after;
    } cases[] = {
        {"unchanged since loaded", loaded, mine, ITicketDataProvider::JDFStore_Stored, mine},
        {"stored text already equal", loaded, loaded, ITicketDataProvider::JDFStore_Stored, loaded},
        {"replaced since loaded", L"<JDF ID=\"n2\"/>", mine, ITicketDataProvider::JDFStore_Replaced,
         L"<JDF ID=\"n2\"/>"},
        {"replaced by the same text", mine, mine, ITicketDataProvider::JDFStore_Stored, mine},
        {"differs in case only", L"<JDF ID=\"N1\" JobID=\"J\u00d6b\"/>", mine, ITicketDataProvider::JDFStore_Replaced,
         L"<JDF ID=\"N1\" JobID=\"J\u00d6b\"/>"},
        {"trailing spaces added", loaded + L"  ", mine, ITicketDataProvider::JDFStore_Replaced, loaded + L"  "},
        {"emptied", L"", mine, ITicketDataProvider::JDFStore_Replaced, L""},
        {"nothing to store", loaded, L"", ITicketDataProvider::JDFStore_NotStored, loaded},
    };
    for (const auto& c : cases)
    {
        TicketTableRecord record = FullRecord();
        record.m_jdf = c.stored;
        ASSERT_TRUE(m_provider->AddTicket(&record)) << c.name;
        // With no send status, no allowed marks and no end step, the result depends on the text
        // alone.
        EXPECT_EQ(m_provider->StoreJDFIf(record.m_queueEntryId, loaded, c.jdf, std::nullopt, {}, std::nullopt), c.result)
            << c.name;
        TicketTableRecord read;
        ASSERT_TRUE(m_provider->GetTicketRecord(record.m_queueEntryId, &read)) << c.name;
        EXPECT_TRUE(read.m_jdf == c.after) << c.name;
        // Removed at the end of each round, so that the row count after the loop sees only the
        // entry added there.
        ASSERT_TRUE(m_provider->RemoveTicket(record.m_queueEntryId)) << c.name;
    }

    // A loaded text with trailing spaces the stored one lacks was replaced too.
    TicketTableRecord record = FullRecord();
    record.m_jdf = loaded;
    ASSERT_TRUE(m_provider->AddTicket(&record));
    EXPECT_EQ(m_provider->StoreJDFIf(record.m_queueEntryId, loaded + L" ", mine, std::nullopt, {}, std::nullopt),
              ITicketDataProvider::JDFStore_Replaced);
    // An unknown entry is "not stored" and not "replaced", so the caller can tell a missing row
    // from a changed one.
    EXPECT_EQ(m_provider->StoreJDFIf(L"404", loaded, mine, std::nullopt, {}, std::nullopt),
              ITicketDataProvider::JDFStore_NotStored);
    EXPECT_EQ("1", Value("SELECT COUNT(*) FROM JDFTICKET"));
}

// A send status given with the JDF is stored exactly when the JDF is, and
// both only while the mark is one of those allowed, when any are.
TEST_F(TicketProviderTest, StoreJDFIfStoresTheSendStatusWithTheJDF)
{
    const std::wstring loaded = L"<JDF ID=\"n1\"/>";
    const std::wstring mine = L"<JDF ID=\"n1\" Status=\"Completed\"/>";
    // The marks under which a store is allowed in the cases that pass this list. An empty list
    // puts no condition on the mark.
    const std::vector<int32_t> due = {1, 2, 3, 4};
    const struct
    {
        const char* name;
        std::wstring stored;
        // The send status the row has before the call. A mark of 0 is not among 1 to 4, so the
        // store is answered with "replaced", and both the mark and the text stay. This holds even
        // where the stored text already equals the new one.
        int mark;
        std::vector<int32_t> allowed;
        ITicketDataProvider::EJDFStore result;
        const char* sendStatus;
        std::wstring after;
    } cases[] = {
        {"unchanged since loaded", loaded, 4, {}, ITicketDataProvider::JDFStore_Stored, "-2", mine},
        {"replaced by the same text", mine, 4, {}, ITicketDataProvider::JDFStore_Stored, "-2", mine},
        {"replaced since loaded", L"<JDF ID=\"n2\"/>", 4, {}, ITicketDataProvider::JDFStore_Replaced, "4",
         L"<JDF ID=\"n2\"/>"},
        {"its mark allowed", loaded, 4, due, ITicketDataProvider::JDFStore_Stored, "-2", mine},
        {"returned meanwhile", loaded, 0, due, ITicketDataProvider::JDFStore_Replaced, "0", loaded},
        {"its return failed meanwhile", loaded, -2, due, ITicketDataProvider::JDFStore_Replaced, "-2", loaded},
        {"the same text, returned meanwhile", mine, 0, due, ITicketDataProvider::JDFStore_Replaced, "0", mine},
    };
    for (const auto& c : cases)
    {
        TicketTableRecord record = FullRecord();
        record.m_jdf = c.stored;
        ASSERT_TRUE(m_provider->AddTicket(&record)) << c.name;
        ASSERT_TRUE(m_provider->Update_JDFSendStatus(record.m_queueEntryId, c.mark)) << c.name;
        EXPECT_EQ(m_provider->StoreJDFIf(record.m_queueEntryId, loaded, mine, -2, c.allowed, std::nullopt), c.result)
            << c.name;
        // The status becomes -2 only where the result is "stored". In the case "its return failed
        // meanwhile" it was -2 before the call, so there the text check is what shows that nothing
        // was written.
        EXPECT_EQ(c.sendStatus, Value("SELECT JDFSENDSTATUS FROM JDFTICKET")) << c.name;
        TicketTableRecord read;
        ASSERT_TRUE(m_provider->GetTicketRecord(record.m_queueEntryId, &read)) << c.name;
        EXPECT_TRUE(read.m_jdf == c.after) << c.name;
        ASSERT_TRUE(m_provider->RemoveTicket(record.m_queueEntryId)) << c.name;
    }
}

// The end step given with the JDF is stored exactly when the JDF is.
TEST_F(TicketProviderTest, StoreJDFIfStoresTheEndStepWithTheJDF)
{
    const std::wstring loaded = L"<JDF ID=\"n1\"/>";
    const std::wstring mine = L"<JDF ID=\"n1\"><AuditPool/></JDF>";
    const std::wstring id = Add(L"dev", 1);
    bool finished = false;
    ASSERT_TRUE(m_provider->UpdateJDF(id, loaded));
    // Ending the entry with the mark sets the end step to 2, the value that must survive the
    // refused store below.
    ASSERT_TRUE(m_provider->UpdatePrinterStatus(id, 11, L"Printed", 7, finished, true));
    // The expected text is not the stored one, so the JDF is refused, and the end step passed
    // along with it must not be written either.
    EXPECT_EQ(ITicketDataProvider::JDFStore_Replaced,
              m_provider->StoreJDFIf(id, L"<JDF ID=\"n2\"/>", mine, std::nullopt, {}, EndStep_Signals));
    EXPECT_EQ("2", Value("SELECT ENDSTEP FROM JDFTICKET"));
    EXPECT_EQ(ITicketDataProvider::JDFStore_Stored,
              m_provider->StoreJDFIf(id, loaded, mine, std::nullopt, {}, EndStep_Signals));
    TicketTableRecord read;
    ASSERT_TRUE(m_provider->GetTicketRecord(id, &read));
    EXPECT_EQ(EndStep_Signals, read.m_endStep);
    EXPECT_TRUE(read.m_jdf == mine);
}

TEST_F(TicketProviderTest, EntriesToCarryOnAreTheUnfinishedAndTheFailedReturnsWithoutTheirJDF)
{
    struct SCase
    {
        int state, mark; // -1: none stored
        bool listed;
    };
    // Entries in states other than 7 and 8 are listed whatever their mark, including one with no
    // state. For 7 and 8 only the mark -2 gets them listed: {7, -2} is, {7, 4} and {8, 1} are not.
    // This makes twelve of the sixteen cases.
    const SCase cases[] = {
        {-1, -1, true}, {0, -1, true}, {1, 4, true},   {2, 1, true},  {3, 1, true},   {4, -1, true},
        {5, 4, true},   {6, 2, true},  {2, -2, true},  {7, 0, false}, {8, 1, false},  {7, 4, false},
        {7, -2, true},  {8, -2, true}, {7, -1, false}, {9, -1, true},
    };
    std::map<std::wstring, SCase> expected;
    for (const SCase& test : cases)
    {
        TicketTableRecord record = FullRecord();
        record.m_state = test.state;
        // Adding 10 keeps the status apart from the state and always set: even the state -1 gives
        // the status 9.
        record.m_status = test.state + 10;
        record.m_statusMessage = L"message " + std::to_wstring(test.state);
        ASSERT_TRUE(m_provider->AddTicket(&record));
        std::wstring id = record.m_queueEntryId;
        // Without this call the send status stays NULL, which is read back as -1.
        if (test.mark != -1)
        {
            ASSERT_TRUE(m_provider->Update_JDFSendStatus(id, test.mark));
        }
        if (test.listed)
            expected.emplace(id, test);
    }
    std::vector<TicketTableRecord> entries(1);
    CLogCapture log;
    ASSERT_TRUE(m_provider->GetEntriesToCarryOn(entries));
    // The list started with one blank record, so twelve entries found make thirteen in all.
    ASSERT_EQ(expected.size() + 1, entries.size()); // appended
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const TicketTableRecord& entry = entries[i];
        const auto found = expected.find(entry.m_queueEntryId);
        ASSERT_NE(found, expected.end());
        const SCase& test = found->second;
        SCOPED_TRACE(std::string(entry.m_queueEntryId.begin(), entry.m_queueEntryId.end()));
        EXPECT_EQ(test.state, entry.m_state);
        EXPECT_EQ(test.state + 10, entry.m_status);
        EXPECT_EQ(L"message " + std::to_wstring(test.state), entry.m_statusMessage);
        EXPECT_EQ(test.mark, entry.m_jdfSendStatus);
        EXPECT_EQ(FullRecord().m_lastUpdateTime, entry.m_lastUpdateTime);
        // Every one of these rows has a JDF from FullRecord, so an empty text here means that the
        // read leaves it out.
        EXPECT_TRUE(entry.m_jdf.empty());
        // Erased once seen, so an entry listed twice would not be found the second time and would
        // fail the test.
        expected.erase(found);
    }
    const std::vector<std::wstring> lines = log.Messages();
    // Counts the log lines that begin with SELECT; rfind with position 0 matches only at the start
    // of a line. Two reads must do, however many entries there are.
    EXPECT_EQ(2, std::count_if(lines.begin(), lines.end(),
                               [](const std::wstring& line) { return line.rfind(L"SELECT ", 0) == 0; }));
}

TEST_F(TicketProviderTest, EntryStatusesOfEveryEntryComeInOneReadWithoutTheJDF)
{
    Add(L"dev", 2, L"job-a", L"p1", L"sender-a");
    const std::wstring printed = Add(L"other", 7, L"job-b");
    Add(L"dev", -1, L"job-c", L"", L"sender-c");
    ASSERT_TRUE(m_provider->UpdateTicketStatus(printed, 11));
    // One entry gets a JDF, and all of them have a device, so finding both empty below shows that
    // the read does not fetch these columns.
    ASSERT_TRUE(m_provider->UpdateJDF(printed, L"<JDF/>"));
    std::vector<TicketTableRecord> visited;
    CLogCapture log;
    // The entries are handed over one at a time and copied here, so that they can be checked after
    // the visit has ended.
    ASSERT_TRUE(m_provider->VisitEntryStatuses([&](TicketTableRecord& entry) { visited.push_back(entry); }));
    const std::vector<std::wstring> lines = log.Messages();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [](const std::wstring& line) { return line.rfind(L"SELECT ", 0) == 0; }));
    std::list<std::wstring> ids;
    for (const TicketTableRecord& entry : visited)
    {
        ids.push_back(entry.m_queueEntryId);
        TicketTableRecord row;
        // The full read of the same row is the reference. This covers the unset values too, such
        // as the missing state of the third entry.
        ASSERT_TRUE(m_provider->GetTicketRecord(entry.m_queueEntryId, &row));
        EXPECT_EQ(row.m_state, entry.m_state);
        EXPECT_EQ(row.m_status, entry.m_status);
        EXPECT_EQ(row.m_senderId, entry.m_senderId);
        EXPECT_EQ(row.m_jobId, entry.m_jobId);
        EXPECT_EQ(row.m_jobPartId, entry.m_jobPartId);
        EXPECT_TRUE(entry.m_jdf.empty() && entry.m_holdDeviceId.empty());
    }
    std::list<std::wstring> all = m_provider->GetAllQueueEntryIDs();
    // Both lists are sorted, because the two reads need not return the rows in the same order.
    all.sort();
    ids.sort();
    EXPECT_EQ(all, ids);
    EXPECT_EQ(3u, visited.size());
}

TEST_F(TicketProviderTest, MarkedEntriesCarryTheTextOfThoseInStateSixOnly)
{
    struct SCase
    {
        int state, mark;
        const wchar_t* message;
        const wchar_t* read; // nullptr: not listed
    };
    // All entries with mark 1 are listed, but only those in state 6 with their message; for states
    // 2 and 7 it reads as empty although one is stored. The entry with mark 0 is left out even
    // though its state is 6.
    const SCase cases[] = {{6, 1, L"offline", L"offline"}, {2, 1, L"Waiting", L""}, {6, 0, L"other", nullptr},
                           {6, 1, L"failed", L"failed"},   {7, 1, L"Completed", L""}};
    // Holds pointers into cases, which lives until the end of the test and is not changed.
    std::map<std::wstring, const SCase*> expected;
    for (const SCase& test : cases)
    {
        std::wstring id = Add(L"dev", test.state);
        ASSERT_TRUE(m_provider->UpdateTicketStatusMsg(id, test.message));
        ASSERT_TRUE(m_provider->Update_JDFSendStatus(id, test.mark));
        if (test.read)
            expected[id] = &test;
    }
    std::vector<TicketTableRecord> marked;
    CLogCapture log;
    ASSERT_TRUE(m_provider->GetMarkedQueueEntries(1, marked));
    ASSERT_EQ(expected.size(), marked.size());
    for (const TicketTableRecord& entry : marked)
    {
        ASSERT_EQ(1u, expected.count(entry.m_queueEntryId));
        EXPECT_EQ(expected[entry.m_queueEntryId]->state, entry.m_state);
        EXPECT_EQ(expected[entry.m_queueEntryId]->read, entry.m_statusMessage);
    }
    const std::vector<std::wstring> lines = log.Messages();
    // Two entries are in state 6, yet only two SELECTs run in all, so the messages are not read
    // one entry at a time.
    EXPECT_EQ(2, std::count_if(lines.begin(), lines.end(),
                               [](const std::wstring& line) { return line.rfind(L"SELECT ", 0) == 0; }));
}
