/*
 * Checks how a ticket handle is taken for a queue entry, how its node is changed in place or
 * replaced, and how SaveNode or ReleaseHandle gives it back. Results are read from the stored row
 * through the data provider, so a test sees what was written and not what the controller holds in
 * memory. While a handle is out, its entry is held: another thread waits for it, and the holding
 * thread itself gets null. Each handle therefore has to be given back before the same thread asks
 * for that entry again. A save succeeds only while the stored text is still the one the handle was
 * made from.
 */
#include "ControllerDatabase.h"
#include "JDFTicketAccessController.h"
#include "jdf/JDFParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Status is Waiting and there is no DescriptiveName, so a test can tell a stored change from the
// starting ticket by either attribute.
const wchar_t* const TICKET = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"Product\" "
                              L"Status=\"Waiting\" Version=\"1.3\"/>";

JDF::JDFDoc Parse(const std::wstring& text)
{
    // The parser ends with this call, so callers rely on the document outliving it.
    JDF::JDFParser parser;
    EXPECT_TRUE(parser.StringParse(JDF::WString(text)));
    return parser.GetDocument();
}

std::wstring StoredJDF(const std::wstring& queueEntryId)
{
    std::wstring text;
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function returning void.
    // A failed read marks the test failed and still returns the text.
    EXPECT_TRUE(CDataAccessProvider::GetInstance()->GetTicketDataProvider()->GetJDF(queueEntryId, text));
    return text;
}

// A ticket whose nodes all carry the writer's mark, many of them, so that a
// mix of two documents would show.
std::wstring MarkedTicket(int writer)
{
    std::wstring text = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"root\" Type=\"ProcessGroup\" "
                        L"Version=\"1.3\" DescriptiveName=\"writer " + std::to_wstring(writer) + L"\">";
    // WriterOf expects exactly this number of child nodes, so the two counts have to change
    // together.
    for (int node = 0; node < 200; ++node)
        text += L"<JDF ID=\"n" + std::to_wstring(node) + L"\" Type=\"Product\" DescriptiveName=\"writer "
                + std::to_wstring(writer) + L"\"/>";
    return text + L"</JDF>";
}

// The one writer mark of a stored ticket; -1 when it parses not or holds
// marks of several writers.
int WriterOf(const std::wstring& text)
{
    JDF::JDFParser parser;
    if (!parser.StringParse(JDF::WString(text)))
        return -1;
    const JDF::KElement root = parser.GetDocument().GetRoot();
    // The root's mark is the reference for all children, so a root from one writer above nodes
    // from another is found too.
    const std::wstring mark = root.GetAttribute(L"DescriptiveName");
    const JDF::vElement nodes = root.GetChildElementVector(L"JDF");
    // A ticket cut short or holding nodes of two documents side by side fails here, even if the
    // marks agree.
    if (nodes.size() != 200)
        return -1;
    for (const auto& node : nodes)
    {
        if (node.GetAttribute(L"DescriptiveName") != mark)
            return -1;
    }
    // Skips the seven characters of "writer ", so "writer 12" gives 12.
    return std::stoi(mark.substr(7));
}
} // namespace

// GoogleTest builds the fixture anew for each test, so no handle or hold passes from one test to
// the next through the controller. Within a test, all threads share the one controller.
class TicketAccessController : public ControllerDatabaseTest
{
protected:
    CJDFTicketAccessController m_controller;
};

TEST_F(TicketAccessController, GetTicketNodeTellsLoadedMissingAndUnparsable)
{
    // Result 0 means loaded, 1 means there is no ticket text, whether the row is missing or its
    // JDF is empty, and 2 means there is text that gives no JDF root.
    const struct
    {
        const char* ticket;
        std::wstring queueEntryId;
        int result;
    } cases[] = {
        {"a ticket", AddTicket(TICKET), 0},
        {"no row", L"no-such-entry", 1},
        {"an empty JDF", AddTicket(L""), 1},
        {"not XML", AddTicket(L"<JDF"), 2},
        {"not a JDF root", AddTicket(L"<Other/>"), 2},
    };
    for (const auto& c : cases)
    {
        JDF::JDFDoc doc;
        JDF::JDFNode node;
        const CFrameworkError result = m_controller.GetTicketNode(c.queueEntryId, doc, node, L"");
        EXPECT_FALSE(result != c.result) << c.ticket;
        // The node is null exactly when the result is not 0, so a caller may go by either.
        EXPECT_EQ(node.isNull(), c.result != 0) << c.ticket;
        if (c.result == 0)
        {
            EXPECT_EQ(node.GetAttribute(L"ID"), L"n1");
            EXPECT_EQ(doc.GetJDFRoot(), node);
        }
    }
    // The loop above compares through this operator alone. These two lines show that it can answer
    // both ways, so the loop cannot pass on an operator that always says equal.
    EXPECT_TRUE(CFrameworkError() != 0);
    EXPECT_FALSE(CFrameworkError(0) != 0);
}

TEST_F(TicketAccessController, AHandleIsGivenOnlyForAnEntryWithAParsableJDF)
{
    for (const std::wstring& queueEntryId : {std::wstring(L"no-such-entry"), AddTicket(L""), AddTicket(L"<JDF")})
        EXPECT_EQ(m_controller.GetTicketHandle(queueEntryId, L""), nullptr);

    const std::wstring queueEntryId = AddTicket(TICKET);
    JDFTicketHandle* handle = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->second.isNull());
    EXPECT_EQ(handle->first.strQueueEntryID, queueEntryId);
    EXPECT_TRUE(m_controller.SaveNode(handle));
}

TEST_F(TicketAccessController, SaveNodeStoresTheNodeChangedInPlaceAndGetJDFSeesItAtOnce)
{
    const std::wstring queueEntryId = AddTicket(TICKET);
    JDFTicketHandle* handle = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(handle, nullptr);
    // The handle's node is the live document: editing it is enough, and SaveNode takes no separate
    // text.
    handle->second.SetAttribute(L"Status", JDF::WString(L"Completed"));
    handle->second.AppendElement(L"Comment").SetText(JDF::WString(L"processed"));
    ASSERT_TRUE(m_controller.SaveNode(handle));

    const JDF::KElement stored = Parse(StoredJDF(queueEntryId)).GetRoot();
    EXPECT_EQ(stored.GetAttribute(L"Status"), L"Completed");
    EXPECT_EQ(stored.GetElement(L"Comment").GetText(), L"processed");
}

// A resubmission writes its ticket outside the handles: a handle loaded
// before it is not stored over it.
TEST_F(TicketAccessController, SaveNodeLeavesAJDFReplacedSinceTheHandleLoadedIt)
{
    const std::wstring queueEntryId = AddTicket(TICKET);
    JDFTicketHandle* handle = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(handle, nullptr);
    handle->second.SetAttribute(L"DescriptiveName", JDF::WString(L"processed"));
    const std::wstring resubmitted = MarkedTicket(2);
    // Goes straight to the data provider, which does not wait for the handle this thread still
    // holds.
    ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetTicketDataProvider()->UpdateJDF(queueEntryId, resubmitted));
    EXPECT_FALSE(m_controller.SaveNode(handle));
    EXPECT_EQ(StoredJDF(queueEntryId), resubmitted);

    // The entry is free again, and a handle of the new ticket stores.
    JDFTicketHandle* next = m_controller.GetTicketHandle(queueEntryId, L"");
    // This also shows that the refused save gave the entry back, since a thread still holding it
    // would get null here.
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(m_controller.SaveNode(next));
    EXPECT_EQ(WriterOf(StoredJDF(queueEntryId)), 2);
}

// A handle from the text its caller read stores only while that text is
// the stored one; it holds its entry as any handle does.
TEST_F(TicketAccessController, AHandleFromTheCallersTextStoresOnlyOverThatText)
{
    const std::wstring queueEntryId = AddTicket(TICKET);
    // The text passed equals the one AddTicket stored, so the save below is allowed.
    JDFTicketHandle* current = m_controller.GetTicketHandleFrom(queueEntryId, TICKET);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(m_controller.GetTicketHandle(queueEntryId, L""), nullptr);
    current->second.SetAttribute(L"Status", JDF::WString(L"Completed"));
    std::wstring handedBack;
    ASSERT_TRUE(m_controller.SaveNode(current, &handedBack));
    const std::wstring stored = StoredJDF(queueEntryId);
    EXPECT_EQ(Parse(stored).GetRoot().GetAttribute(L"Status"), L"Completed");
    EXPECT_EQ(handedBack, stored) << "the text stored, to the character";

    // Read before that save: not stored over it, and no text handed back.
    JDFTicketHandle* stale = m_controller.GetTicketHandleFrom(queueEntryId, TICKET);
    // TICKET is out of date now that the stored Status is Completed, yet a handle is given: the
    // texts are compared at the save, not here.
    ASSERT_NE(stale, nullptr);
    stale->second.SetAttribute(L"DescriptiveName", JDF::WString(L"from an old read"));
    // A preset value shows that a refused save leaves the caller's string alone and does not clear
    // it.
    std::wstring untouched = L"as it was";
    EXPECT_FALSE(m_controller.SaveNode(stale, &untouched));
    EXPECT_EQ(StoredJDF(queueEntryId), stored);
    EXPECT_EQ(untouched, L"as it was");

    // A text that does not parse gives no handle and leaves the entry free.
    EXPECT_EQ(m_controller.GetTicketHandleFrom(queueEntryId, L"<JDF"), nullptr);
    JDFTicketHandle* next = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(next, nullptr);
    m_controller.ReleaseHandle(next);
}

TEST_F(TicketAccessController, SaveNodeStoresTheDocumentOfTheNodeTheHandleHoldsWhenSaved)
{
    const std::wstring queueEntryId = AddTicket(TICKET);
    JDFTicketHandle* handle = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(handle, nullptr);
    handle->second.SetAttribute(L"DescriptiveName", JDF::WString(L"edited in the parsed document"));
    {
        // The auditor's way: the root of a document of its own.
        const JDF::JDFDoc other = Parse(L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"audited\" "
                                        L"Type=\"Product\" Version=\"1.3\"><AuditPool/></JDF>");
        // Only the node is replaced, and its document's own variable ends with this block, so the
        // node must keep that document alive until the save.
        handle->second = other.GetJDFRoot();
    }
    ASSERT_TRUE(m_controller.SaveNode(handle));
    const JDF::KElement stored = Parse(StoredJDF(queueEntryId)).GetRoot();
    EXPECT_EQ(stored.GetAttribute(L"ID"), L"audited");
    EXPECT_FALSE(stored.GetElement(L"AuditPool").isNull());
    // The edit made to the first document must be gone, as only the document of the node held at
    // the save is stored.
    EXPECT_FALSE(stored.HasAttribute(L"DescriptiveName"));

    JDFTicketHandle* emptied = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(emptied, nullptr);
    // A null node has no document to store, so the save is refused and the audited ticket stays.
    emptied->second = JDF::JDFNode();
    EXPECT_FALSE(m_controller.SaveNode(emptied));
    EXPECT_EQ(Parse(StoredJDF(queueEntryId)).GetRoot().GetAttribute(L"ID"), L"audited");
    EXPECT_FALSE(m_controller.SaveNode(nullptr));
}

TEST_F(TicketAccessController, AHandleHoldsItsEntrySoTwoInterleavedWritersKeepBothChanges)
{
    const std::wstring queueEntryId = AddTicket(TICKET);
    const std::wstring other = AddTicket(TICKET);
    JDFTicketHandle* first = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(first, nullptr);
    std::atomic<bool> secondLoaded{false};
    std::thread second([&] {
        JDFTicketHandle* handle = m_controller.GetTicketHandle(queueEntryId, L"");
        // Set as soon as the call returns, before the null check, so it stays false for as long as
        // the thread waits.
        secondLoaded = true;
        // Inside a thread's lambda a failed ASSERT leaves only the lambda; the test body goes on
        // to the join.
        ASSERT_NE(handle, nullptr);
        handle->second.SetAttribute(L"DescriptiveName", JDF::WString(L"second"));
        EXPECT_TRUE(m_controller.SaveNode(handle));
    });
    // Another entry is not held back, and the writer of this one waits.
    JDFTicketHandle* elsewhere = m_controller.GetTicketHandle(other, L"");
    ASSERT_NE(elsewhere, nullptr);
    m_controller.ReleaseHandle(elsewhere);
    EXPECT_FALSE(secondLoaded);
    first->second.SetAttribute(L"Status", JDF::WString(L"Completed"));
    // Has to come before the join, because the second thread gets its handle only once this one is
    // given back.
    ASSERT_TRUE(m_controller.SaveNode(first));
    second.join();

    const JDF::KElement stored = Parse(StoredJDF(queueEntryId)).GetRoot();
    // Both attributes survive only if the second writer loaded the ticket after the first had
    // saved it.
    EXPECT_EQ(stored.GetAttribute(L"Status"), L"Completed");
    EXPECT_EQ(stored.GetAttribute(L"DescriptiveName"), L"second");
}

TEST_F(TicketAccessController, AHandleGivenBackUnsavedStoresNothingAndFreesItsEntry)
{
    const std::wstring queueEntryId = AddTicket(TICKET);
    JDFTicketHandle* handle = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(handle, nullptr);
    handle->second.SetAttribute(L"Status", JDF::WString(L"Aborted"));
    m_controller.ReleaseHandle(handle);
    EXPECT_EQ(Parse(StoredJDF(queueEntryId)).GetRoot().GetAttribute(L"Status"), L"Waiting");

    // Free again; a second handle for the thread that holds one is refused
    // rather than waited for.
    JDFTicketHandle* again = m_controller.GetTicketHandle(queueEntryId, L"");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(m_controller.GetTicketHandle(queueEntryId, L""), nullptr);
    m_controller.ReleaseHandle(again);
    m_controller.ReleaseHandle(nullptr);
}

TEST_F(TicketAccessController, ConcurrentSavesOfOneEntryNeverStoreAMix)
{
    // Writer 0 gives the reader a valid mark before the first save, and lets the end of the test
    // tell that a real writer has stored.
    const std::wstring queueEntryId = AddTicket(MarkedTicket(0));
    const int writers = 8;
    const int savesEach = 10;
    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};
    // Reads without a handle, so no hold keeps it back and it can meet the row at any moment
    // between and during saves.
    std::thread reader([&] {
        while (writing)
        {
            if (WriterOf(StoredJDF(queueEntryId)) < 0)
                ++failures;
        }
    });
    std::vector<std::thread> threads;
    for (int writer = 1; writer <= writers; ++writer)
    {
        // The writer number is captured by value because the loop goes on changing its variable
        // while the threads run.
        threads.emplace_back([&, writer] {
            // One document serves all ten saves of a thread, so saving must leave it usable.
            const JDF::JDFDoc mine = Parse(MarkedTicket(writer));
            for (int save = 0; save < savesEach; ++save)
            {
                JDFTicketHandle* handle = m_controller.GetTicketHandle(queueEntryId, L"");
                if (!handle)
                {
                    ++failures;
                    continue;
                }
                handle->second = mine.GetJDFRoot();
                // No save may be refused: each handle is loaded under its hold, so no other writer
                // can have changed the text since.
                if (!m_controller.SaveNode(handle))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Cleared after the writers are joined, so the reader watches every save, and before its own
    // join, which would otherwise never return.
    writing = false;
    reader.join();
    EXPECT_EQ(failures, 0);
    const int last = WriterOf(StoredJDF(queueEntryId));
    // Which writer saves last is left to the scheduler, so any mark from 1 to 8 is right, while 0
    // would mean nothing was stored and -1 a mix.
    EXPECT_GE(last, 1);
    EXPECT_LE(last, writers);
}
