/*
 * Tests the store that keeps job events in a file until the job database can take them. Keep adds
 * an event, Retry hands the waiting ones in order to a callback, and Load takes up the events an
 * earlier store left in the same file. The callback's answer decides: true lets the event go,
 * false ends the round and keeps it, and an exception drops it. Most checks read the file back on
 * their own through KeptJobEventFile::Load, so they see what a restart would find, not what the
 * store has in memory. The rest covers the limit, damaged files, failing writes, flushing and the
 * size of the file.
 */
#include "FileWritesFail.h"
#include "FsyncRecorder.h"
#include "FullJobEventRecord.h"
#include "IJobEventDispatcher.h"
#include "KeptJobEvents.h"
#include "LogCapture.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <sys/stat.h>

namespace
{
// The event starts with rowWritten false. Type 3 is the default; the limit test passes the
// progress type, which is treated differently when the store is full.
SKeptJobEvent KeptEvent(const std::wstring& queueEntryId, int status, int type = 3)
{
    CDeviceJobEventInfo info;
    info.strQueueEntryID = queueEntryId;
    info.nDeviceJobStatus = status;
    return SKeptJobEvent(type, info, false);
}

// "Q1:11" for each event, in order.
std::vector<std::wstring> Names(const std::deque<SKeptJobEvent>& events)
{
    std::vector<std::wstring> names;
    for (const SKeptJobEvent& event : events)
        names.push_back(event.record.strQueueEntryID + L":" + std::to_wstring(event.record.nDeviceJobStatus));
    return names;
}

class KeptJobEventsTest : public ::testing::Test
{
protected:
    std::string Path() const { return (m_folder.Path() / "KeptJobEvents1.xml").string(); }
    // Reads the file without the store under test, even while that store is still open. The file's
    // entries are numbered; the number is dropped and the order kept.
    std::deque<SKeptJobEvent> Stored() const
    {
        KeptJobEventFile::KeptEvents events;
        EXPECT_TRUE(KeptJobEventFile::Load(Path(), events));
        std::deque<SKeptJobEvent> inOrder;
        for (const auto& numbered : events)
            inOrder.push_back(numbered.second);
        return inOrder;
    }

    // The fixture is created anew for each test, so each starts with a folder of its own and no
    // file.
    CScratchFolder m_folder;
};
} // namespace

TEST_F(KeptJobEventsTest, AnEventComesBackFromItsFileWithEveryField)
{
    CDeviceJobEventInfo info = FullJobEventRecord::FullRecord();
    // Quotes, angle brackets, an ampersand and characters beyond Latin-1 have to be escaped and
    // encoded in the XML, and come back unchanged.
    info.verificationData.strLabel2 = L"<\"x\"> & \u00e9\u6f22";
    info.verificationData.arrA2.Add(wxString::FromUTF8("x<y"));
    // One third has no finite decimal form and is compared exactly below. A double needs up to 17
    // significant digits in text to come back as the same value, so a shorter format would fail
    // here.
    info.mediaInkInfo.dPrintedArea = 1.0 / 3;
    {
        CKeptJobEvents kept(Path(), 10);
        kept.Keep(SKeptJobEvent(3, info, true));
    }
    struct stat status;
    ASSERT_EQ(stat(Path().c_str(), &status), 0);
    // The mask leaves the permission bits only: the owner may read and write, and nobody else may
    // read the job data.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const std::deque<SKeptJobEvent> events = Stored();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().type, 3);
    EXPECT_TRUE(events.front().rowWritten);
    const CDeviceJobEventInfo& read = events.front().record;
    FullJobEventRecord::ExpectCarriedFields(read);
    FullJobEventRecord::ExpectKeptFields(read, {25, 2, L"Hall A", L"Smith", L"42", L"Operator", L"Night", L"CC1"});
    EXPECT_EQ(read.verificationData.strLabel2, info.verificationData.strLabel2);
    // Stops the test when the array came back empty, because the next line indexes it.
    ASSERT_EQ(read.verificationData.arrA2.GetCount(), 1u);
    EXPECT_EQ(read.verificationData.arrA2[0], wxString::FromUTF8("x<y"));
    EXPECT_TRUE(read.verificationData.arrT1.IsEmpty());
    EXPECT_EQ(read.mediaInkInfo.dPrintedArea, 1.0 / 3);
    EXPECT_EQ(read.mediaInkInfo.pInks[0].dConsumption, 1.5);
    EXPECT_EQ(read.mediaInkInfo.pInks[0].dWastage, 0.5);
}

TEST_F(KeptJobEventsTest, AnEventAtItsDefaultsComesBackAsIt)
{
    {
        CKeptJobEvents kept(Path(), 10);
        // A record with nothing set must not come back with zeroes for its defaults: the status,
        // for one, has to be -1 again.
        kept.Keep(SKeptJobEvent(4, CDeviceJobEventInfo(), false));
    }
    const std::deque<SKeptJobEvent> events = Stored();
    ASSERT_EQ(events.size(), 1u);
    const CDeviceJobEventInfo& read = events.front().record;
    EXPECT_EQ(events.front().type, 4);
    EXPECT_FALSE(events.front().rowWritten);
    EXPECT_EQ(read.nDeviceJobStatus, -1);
    EXPECT_TRUE(read.strQueueEntryID.empty());
    EXPECT_EQ(read.mediaInkInfo.GetInkCount(), 0);
    EXPECT_EQ(read.verificationData.nResultMask, 0u);
    EXPECT_TRUE(read.gangedJobInfo.mapPartFractions.empty());
    EXPECT_FALSE(read.bJobEnded);
}

TEST_F(KeptJobEventsTest, EventsAreAppliedInOrderAndARoundEndsAtTheFirstThatFailsAgain)
{
    CKeptJobEvents kept(Path(), 10);
    // Q1 has two events with one of Q2 between them. The order holds over all entries, not only
    // within one.
    kept.Keep(KeptEvent(L"Q1", 6));
    kept.Keep(KeptEvent(L"Q2", 11));
    kept.Keep(KeptEvent(L"Q1", 11));
    EXPECT_TRUE(kept.Holds(L"Q1"));
    EXPECT_FALSE(kept.Holds(L"Q3"));
    EXPECT_EQ(Names(Stored()), (std::vector<std::wstring>{L"Q1:6", L"Q2:11", L"Q1:11"}));

    // The database is still away: the first fails again, keeping what the
    // try changed in it, and nothing after it is tried.
    std::vector<std::wstring> tried;
    // The callback answers false for the first event, so Q2 and the later Q1 event are not tried.
    // The flag it set is saved even though the event was not applied.
    kept.Retry([&](SKeptJobEvent& event) {
        tried.push_back(event.record.strQueueEntryID);
        event.rowWritten = true;
        return false;
    });
    EXPECT_EQ(tried, std::vector<std::wstring>{L"Q1"});
    EXPECT_EQ(kept.Count(), 3u);
    EXPECT_TRUE(Stored().front().rowWritten);

    // Back: every event in order, each gone from the file once applied.
    std::vector<std::vector<std::wstring>> storedBefore;
    // Each call reads the file before its own event is applied. The three lists shrink from three
    // events to one, which shows that an event is marked as done before the next is handed out.
    kept.Retry([&](SKeptJobEvent&) {
        storedBefore.push_back(Names(Stored()));
        return true;
    });
    EXPECT_EQ(storedBefore, (std::vector<std::vector<std::wstring>>{
                                {L"Q1:6", L"Q2:11", L"Q1:11"}, {L"Q2:11", L"Q1:11"}, {L"Q1:11"}}));
    EXPECT_EQ(kept.Count(), 0u);
    EXPECT_FALSE(kept.Holds(L"Q1"));
    EXPECT_TRUE(Stored().empty());
}

TEST_F(KeptJobEventsTest, AnAppliedEventsEntryIsLetGoOnlyOnceItsMarkIsOnTheDisk)
{
    CKeptJobEvents kept(Path(), 200);
    const std::pair<const wchar_t*, int> events[] = {{L"Q1", 6}, {L"Q1", 11}, {L"Q2", 11}, {L"Q3", 11}};
    for (const auto& [entry, status] : events)
        kept.Keep(KeptEvent(entry, status));
    // Canonical fails for a path that does not exist, so it is asked after the first Keep has
    // created the file. It resolves links, so that the path can be compared with the recorded
    // ones.
    const std::string file = std::filesystem::canonical(Path()).string();
    // Taking the paths also empties the record, so each call counts the flushes of this file since
    // the last call. A call whose result is ignored just starts the count anew.
    const auto flushes = [&file] {
        const std::vector<std::string> paths = TakeFsyncedPaths();
        return std::count(paths.begin(), paths.end(), file);
    };
    flushes();
    // While the round goes on, the entries whose events were applied stay
    // held.
    bool held = false;
    // Both Q1 events are applied when Q2 comes up, but their marks are not flushed yet, so Q1 must
    // still be held. Q3 answers false and ends the round, which flushes the marks and lets Q1 and
    // Q2 go.
    kept.Retry([&](SKeptJobEvent& event) {
        if (event.record.strQueueEntryID == L"Q2")
            held = kept.Holds(L"Q1");
        return event.record.strQueueEntryID != L"Q3";
    });
    EXPECT_TRUE(held);
    EXPECT_GE(flushes(), 1);
    EXPECT_FALSE(kept.Holds(L"Q1"));
    EXPECT_FALSE(kept.Holds(L"Q2"));
    EXPECT_TRUE(kept.Holds(L"Q3"));
    EXPECT_EQ(1u, kept.Count());
    EXPECT_EQ(Names(Stored()), std::vector<std::wstring>{L"Q3:11"});

    // A long round flushes every 64 marks, not only at its end.
    for (int n = 0; n < 150; ++n)
        kept.Keep(KeptEvent(L"L" + std::to_wstring(n), 11));
    flushes();
    std::vector<long> during;
    // Q3 from before and the 150 new events make 151. The flush after 64 marks is seen by the 65th
    // call, index 64, and that after 128 by the 129th. The last 23 marks are flushed after the
    // final call and so are not in the sum of 2.
    kept.Retry([&](SKeptJobEvent&) {
        during.push_back(flushes());
        return true;
    });
    EXPECT_EQ(2, std::accumulate(during.begin(), during.end(), 0L));
    EXPECT_EQ(1, during[64]); // the first 64 marks before the 65th event
    EXPECT_EQ(0u, kept.Count());
}

TEST_F(KeptJobEventsTest, ANewStoreTakesUpTheEventsOfTheFile)
{
    {
        CKeptJobEvents kept(Path(), 10);
        kept.Keep(KeptEvent(L"Q1", 6));
        kept.Keep(KeptEvent(L"Q1", 11));
    }
    CLogCapture log(1);
    CKeptJobEvents kept(Path(), 10);
    // The file is read by Load, after which the two events count as waiting and their entry is
    // held again.
    kept.Load();
    EXPECT_EQ(kept.Count(), 2u);
    EXPECT_TRUE(kept.Holds(L"Q1"));
    EXPECT_TRUE(log.Contains(L"2 job events of an earlier run wait for the job database"));
    std::vector<int> statuses;
    kept.Retry([&](SKeptJobEvent& event) {
        statuses.push_back(event.record.nDeviceJobStatus);
        return true;
    });
    EXPECT_EQ(statuses, (std::vector<int>{6, 11}));
}

TEST_F(KeptJobEventsTest, BeyondTheLimitTheOldestIsDroppedAndSaid)
{
    CLogCapture log(0);
    CKeptJobEvents kept(Path(), 2);
    kept.Keep(KeptEvent(L"Q1", 6));
    kept.Keep(KeptEvent(L"Q2", 6));
    EXPECT_TRUE(log.Messages().empty());
    // The third event exceeds the limit of 2, so the oldest, Q1 with status 6, goes. Nothing is
    // logged until then; the message names the type, entry and status of the lost event.
    kept.Keep(KeptEvent(L"Q3", 11));
    EXPECT_EQ(Names(Stored()), (std::vector<std::wstring>{L"Q2:6", L"Q3:11"}));
    EXPECT_TRUE(log.Contains(L"event 3 of queue entry Q1 with status 6 is dropped and never applied"));
}

TEST_F(KeptJobEventsTest, BeyondTheLimitProgressIsDroppedBeforeAnyJobsEnd)
{
    const int progress = IJobEventDispatcher::EVENT_JOB_PRINTING_PROGRESS;
    CLogCapture log(0);
    CKeptJobEvents kept(Path(), 3);
    kept.Keep(KeptEvent(L"Q1", 6));
    kept.Keep(KeptEvent(L"Q1", 6, progress));
    kept.Keep(KeptEvent(L"Q1", 11));
    // The fourth event exceeds the limit of 3. The oldest progress event goes, not the older
    // status event Q1:6 in front of it, and the "Q2:6" that remains is the new progress event.
    kept.Keep(KeptEvent(L"Q2", 6, progress));
    EXPECT_EQ(Names(Stored()), (std::vector<std::wstring>{L"Q1:6", L"Q1:11", L"Q2:6"}));
    EXPECT_TRUE(log.Contains(L"event 4 of queue entry Q1 with status 6 is dropped and never applied"));
    // The only progress event left is Q2's, and it goes although two older events wait before it.
    kept.Keep(KeptEvent(L"Q2", 11));
    EXPECT_EQ(Names(Stored()), (std::vector<std::wstring>{L"Q1:6", L"Q1:11", L"Q2:11"}));
    // Without progress left, the oldest goes.
    kept.Keep(KeptEvent(L"Q3", 11));
    EXPECT_EQ(Names(Stored()), (std::vector<std::wstring>{L"Q1:11", L"Q2:11", L"Q3:11"}));
}

TEST_F(KeptJobEventsTest, AnEventWhoseApplyThrowsIsDroppedAndTheRoundGoesOn)
{
    CKeptJobEvents kept(Path(), 10);
    kept.Keep(KeptEvent(L"Q1", 6));
    kept.Keep(KeptEvent(L"Q2", 11));
    CLogCapture log(0);
    std::vector<std::wstring> applied;
    // An exception is not treated like false: the event would throw again in every round and block
    // those behind it, so it is dropped with a log entry and Q2 is still applied.
    kept.Retry([&](SKeptJobEvent& event) -> bool {
        if (event.record.strQueueEntryID == L"Q1")
            throw std::runtime_error("test");
        applied.push_back(event.record.strQueueEntryID);
        return true;
    });
    EXPECT_EQ(applied, std::vector<std::wstring>{L"Q2"});
    EXPECT_EQ(kept.Count(), 0u);
    EXPECT_TRUE(log.Contains(L"queue entry Q1 ended in an exception"));
}

TEST_F(KeptJobEventsTest, AFileThatCannotBeReadIsSetAsideAndNothingIsKept)
{
    // The first text breaks off inside a tag, the second is well-formed XML with a different root
    // element. Neither holds an event that could be taken up.
    for (const char* text : {"<KeptJobEvents><Event", "<Other/>"})
    {
        // The temporary stream is closed at the end of the statement, so the text is on the disk
        // before Load reads it.
        std::ofstream(Path()) << text;
        CLogCapture log(0);
        CKeptJobEvents kept(Path(), 10);
        kept.Load();
        EXPECT_EQ(kept.Count(), 0u) << text;
        EXPECT_TRUE(log.Contains(L"cannot be read; the file is set aside")) << text;
        std::ifstream aside(Path() + ".unreadable");
        EXPECT_TRUE(aside.good()) << text;
    }
}

TEST_F(KeptJobEventsTest, ADamagedFileGivesTheEventsBeforeTheDamageAndEachIsSetAsideUnderAFreeName)
{
    {
        CKeptJobEvents kept(Path(), 10);
        kept.Keep(KeptEvent(L"Q1", 6));
        SKeptJobEvent ganged = KeptEvent(L"Q2", 11);
        // Gives the second record content of its own to lose, so the check further down can see
        // that it was read completely and not only by its name.
        ganged.record.gangedJobInfo.mapPartFractions[L"Q2.1"] = 0.5;
        kept.Keep(ganged);
        kept.Keep(KeptEvent(L"Q3", 11));
    }
    // Read in binary mode, since the cases below cut the text at exact byte positions and compare
    // it byte by byte.
    const std::string whole = [&] {
        std::ifstream in(Path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Each search begins at the id inside one record, so the next "<Event" found is the start of
    // the record after it.
    const size_t second = whole.find("<Event", whole.find("Q1"));
    const size_t third = whole.find("<Event", whole.find("Q2"));
    ASSERT_NE(third, std::string::npos) << whole;
    const struct
    {
        std::string text;
        std::vector<std::wstring> events;
    } cases[] = {
        {whole.substr(0, third - 20), {L"Q1:6"}},
        // The last record cut short, as a crash in its append leaves it.
        {whole.substr(0, whole.size() - 3), {L"Q1:6", L"Q2:11"}},
        {whole + "</KeptJob", {L"Q1:6", L"Q2:11", L"Q3:11"}},
        {whole.substr(0, second) + std::string(8, '\0') + whole.substr(second), {L"Q1:6"}},
    };
    CLogCapture log(0);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::ofstream(Path(), std::ios::trunc | std::ios::binary) << cases[i].text;
        // The first Load sets the damaged file aside and leaves a readable one with the events it
        // saved. The second pass must find the same events in that file.
        for (bool again : {false, true})
        {
            CKeptJobEvents kept(Path(), 10);
            kept.Load();
            EXPECT_EQ(Names(Stored()), cases[i].events) << (again ? "read again: " : "") << cases[i].text;
            EXPECT_EQ(kept.Count(), cases[i].events.size());
        }
        std::deque<SKeptJobEvent> events = Stored();
        if (events.size() > 1)
        {
            EXPECT_EQ(events[1].record.gangedJobInfo.mapPartFractions[L"Q2.1"], 0.5);
        }
        // Case 0 expects the suffix ".unreadable", case 1 ".unreadable.1" and case 2
        // ".unreadable.2", as each earlier name is already taken.
        const std::string aside = Path() + ".unreadable" + (i ? "." + std::to_string(i) : "");
        std::ifstream copy(aside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), cases[i].text)
            << "each damaged file is kept, no earlier one replaced";
        EXPECT_TRUE(log.Contains(L"do not read whole"));
    }
}

TEST_F(KeptJobEventsTest, EventsWhoseSaveFailedAreSavedByTheNextChangeOrWhenTheStoreGoes)
{
    CLogCapture log(0);
    {
        CKeptJobEvents kept(Path(), 10);
        {
            // Writes fail for as long as this object lives. The event is then only in memory, and
            // the next Keep, after the block, has to write it together with its own.
            CFileWritesFail full;
            kept.Keep(KeptEvent(L"Q1", 6));
        }
        EXPECT_TRUE(log.Contains(L"could not be saved"));
        kept.Keep(KeptEvent(L"Q1", 11));
        EXPECT_EQ(Names(Stored()), (std::vector<std::wstring>{L"Q1:6", L"Q1:11"}));

        // Declared after the store and therefore destroyed before it. Writing works again when the
        // store's destructor runs, which is its last chance to record that both events were
        // applied.
        CFileWritesFail full;
        kept.Retry([](SKeptJobEvent&) { return true; });
    }
    EXPECT_TRUE(Stored().empty()) << "the events applied are gone from the file once the store went";
}

TEST_F(KeptJobEventsTest, AFileOfTheEarlierFormIsTakenUpInItsOrder)
{
    // This form is one complete document with a closing root tag, so a new record cannot simply be
    // appended to it. The Keep after Load shows that the store can go on from such a file.
    std::ofstream(Path()) << "<?xml version=\"1.0\"?>\n<KeptJobEvents>\n"
                             "  <Event Type=\"3\" RowWritten=\"1\" Status=\"6\" QueueEntryID=\"Q1\" />\n"
                             "  <Event Type=\"4\" RowWritten=\"0\" Status=\"6\" QueueEntryID=\"Q2\" />\n"
                             "  <Event Type=\"3\" RowWritten=\"0\" Status=\"11\" QueueEntryID=\"Q1\" />\n"
                             "</KeptJobEvents>\n";
    CKeptJobEvents kept(Path(), 10);
    kept.Load();
    EXPECT_EQ(Names(Stored()), (std::vector<std::wstring>{L"Q1:6", L"Q2:6", L"Q1:11"}));
    EXPECT_TRUE(Stored().front().rowWritten);
    kept.Keep(KeptEvent(L"Q2", 11));
    std::vector<std::wstring> applied;
    kept.Retry([&](SKeptJobEvent& event) {
        applied.push_back(event.record.strQueueEntryID + L":" + std::to_wstring(event.record.nDeviceJobStatus));
        return true;
    });
    EXPECT_EQ(applied, (std::vector<std::wstring>{L"Q1:6", L"Q2:6", L"Q1:11", L"Q2:11"}));
    EXPECT_TRUE(Stored().empty());
}

// A handler thread asks and keeps while a round applies an event: neither
// waits for the round, and what it keeps joins the round behind the
// entry's earlier events.
TEST_F(KeptJobEventsTest, ARoundHoldsOnlyTheEntriesWithKeptEvents)
{
    CKeptJobEvents kept(Path(), 10);
    kept.Keep(KeptEvent(L"Q1", 6));
    kept.Keep(KeptEvent(L"Q2", 6));
    std::vector<std::wstring> applied;
    // The callback calls Holds and Keep on the store that is running the round. That works only if
    // Retry holds no lock while it applies an event; otherwise the test would hang.
    kept.Retry([&](SKeptJobEvent& event) {
        const std::wstring name =
            event.record.strQueueEntryID + L":" + std::to_wstring(event.record.nDeviceJobStatus);
        if (name == L"Q1:6")
        {
            EXPECT_TRUE(kept.Holds(L"Q1")) << "held while its event is applied";
            EXPECT_FALSE(kept.Holds(L"Q3"));
            // Kept during the round, this event goes to the end of the queue, so it is applied
            // third, behind Q2:6 and after its own entry's earlier event.
            kept.Keep(KeptEvent(L"Q1", 11));
        }
        applied.push_back(name);
        return true;
    });
    EXPECT_EQ(applied, (std::vector<std::wstring>{L"Q1:6", L"Q2:6", L"Q1:11"}));
    EXPECT_FALSE(kept.Holds(L"Q1"));
}

// Keeping and applying append to the file; it is compacted as events are
// applied, so that it never grows with the events that went before.
TEST_F(KeptJobEventsTest, TheFileFollowsTheEventsWaitingNotThoseApplied)
{
    const auto size = [&] {
        struct stat status;
        return stat(Path().c_str(), &status) == 0 ? status.st_size : -1;
    };
    // The limit lies far above the 1200 events kept in all, so none is dropped and the size
    // depends only on what was applied.
    CKeptJobEvents kept(Path(), 5000);
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 400; ++i)
            kept.Keep(KeptEvent(L"Q" + std::to_wstring(i % 7), 6));
        // The count still includes the event in hand. At 11 the answer is true and 10 remain; at
        // 10 it is false and the round ends. The rounds thus apply 390, 400 and 400 events.
        kept.Retry([&](SKeptJobEvent&) { return kept.Count() > 10u; });
    }
    EXPECT_EQ(kept.Count(), 10u);
    EXPECT_EQ(Stored().size(), 10u);
    // Without compaction the file would hold 1200 records, and 40000 bytes would leave about 33
    // for each, less than one event takes. The 10 waiting records fit easily.
    EXPECT_LT(size(), 40 * 1000) << "spent records compacted away";
}
