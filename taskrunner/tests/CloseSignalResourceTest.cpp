/*
 * Runs the close, signal and resource tasks against a test database, test machines and small HTTP
 * servers that record what they receive. A test typically adds an entry, runs a task on its own
 * thread through Execute(nullptr), then compares the stored row with the recorded requests. The
 * servers keep their requests for as long as they live, so tests that loop over cases count from a
 * size taken before the run. Several tests hold that the JDF sent back is, byte for byte, the JDF
 * stored in the row. Init, where a task has one, comes before Execute.
 */
#include "ConfigStore.h"
#include "JobAuditor.h"
#include "LogCapture.h"
#include "Polling.h"
#include "RecordingServer.h"
#include "ResourceModifyTask.h"
#include "SignalDispatcher.h"
#include "StringUtils.h"
#include "TicketCloseTask.h"
#include "TicketSendSignalTask.h"
#include "TestDatabase.h"
#include "TicketTaskFixture.h"
#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The content-length has to match the body, 2 for OK and 4 for FAIL below, or the client would
// wait for more or cut the reply short.
const char* const OK_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK";
// The 500 status is what makes an upload count as failed; the body plays no part in the checks.
const char* const FAILING_REPLY = "HTTP/1.1 500 Internal Server Error\r\ncontent-length:4\r\n\r\nFAIL";

std::wstring Wide(const std::string& text)
{
    return JDF::WString(text);
}

// The port is asked of the running server, so several servers can serve one test side by side. The
// path brings its own leading slash.
std::wstring UrlOf(const CRecordingServer& server, const std::string& path)
{
    return Wide("http://127.0.0.1:" + std::to_string(server.Port()) + path);
}

// A finished DigitalPrinting ticket: a NodeInfo with job location choices
// ("Hall A" 1, "hall b" 2, a choice whose ID is no number), and, unless
// bare, an output Component whose link has Good and Waste amounts.
std::wstring FinishedTicket(bool withComponent = true)
{
    // TheJobLocationIsFoundByItsNamespace searches for this exact xmlns:ZQL declaration and
    // replaces it, so a change of spelling here must be made there too.
    std::wstring text = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:ZQL=\"" + std::wstring(JDF::ZQL_NAMESPACE_URI)
                        + L"\" ID=\"DP1\" Type=\"DigitalPrinting\" JobID=\"J1\" Status=\"Completed\" Version=\"1.3\">"
                          L"<ResourcePool><NodeInfo ID=\"NI1\" Class=\"Parameter\" Status=\"Available\"><ZQL:JobLocation>"
                          L"<ZQL:JobLocationChoice ID=\"1\">Hall A</ZQL:JobLocationChoice>"
                          L"<ZQL:JobLocationChoice ID=\"2\">hall b</ZQL:JobLocationChoice>"
                          L"<ZQL:JobLocationChoice ID=\"x\">Nowhere</ZQL:JobLocationChoice>"
                          L"</ZQL:JobLocation></NodeInfo>";
    // The Component starts as Unavailable so that a close with good copies can be seen to turn it
    // to Available.
    if (withComponent)
        text += L"<Component ID=\"C1\" Class=\"Quantity\" Status=\"Unavailable\" ComponentType=\"FinalProduct\"/>";
    text += L"</ResourcePool><ResourceLinkPool><NodeInfoLink rRef=\"NI1\" Usage=\"Input\"/>";
    // The total 3 on the link is the sum of Good 1 and waste 2. All three differ from the amounts
    // the tests close with, so a value left over from here would show.
    if (withComponent)
        text += L"<ComponentLink rRef=\"C1\" Usage=\"Output\" ActualAmount=\"3\"><AmountPool>"
                L"<PartAmount ActualAmount=\"1\"><Part Condition=\"Good\"/></PartAmount>"
                L"<PartAmount ActualAmount=\"2\"><Part Condition=\"waste\"/></PartAmount></AmountPool></ComponentLink>";
    return text + L"</ResourceLinkPool></JDF>";
}

} // namespace

// Adds to the ticket fixture a way to close an entry, to parse the ticket stored for it, and to
// ask whether its return is marked as failed.
class CloseTask : public CTicketTaskFixture
{
protected:
    // A failed ASSERT in here leaves just this helper, not the calling test, which then goes on to
    // check a ticket that was not closed.
    void Close(const std::wstring& id, const CDeviceJobEventInfo& given)
    {
        CDeviceJobEventInfo record;
        record.AssignWhole(given);
        CTicketCloseTask task(id);
        ASSERT_TRUE(task.Init(m_pMonitor, &record, &m_accessController));
        record.AssignWhole(CDeviceJobEventInfo()); // the task keeps its own copy
        task.Execute(nullptr);
        // The status is expected to be NotRun even after a full close, so it tells nothing of the
        // result; tests look at the row and the servers instead.
        EXPECT_EQ(task.GetStatus(), IJDFCTask::Status_NotRun);
    }
    // The stored ticket's DigitalPrinting root.
    static JDF::JDFNode Stored(const std::wstring& id, JDF::JDFParser& parser)
    {
        // The caller supplies the parser because the returned node belongs to its document: the
        // parser has to live as long as the node is used.
        EXPECT_TRUE(parser.StringParse(JDF::WString(Row(id).m_jdf)));
        return parser.GetDocument().GetJDFRoot();
    }
    // A finished entry whose return is due (as the ticket controller closes
    // one), uploaded to the server's "/up".
    static std::wstring FinishedEntryUploadedTo(const CRecordingServer& upload)
    {
        const std::wstring id = AddEntry(FinishedTicket(), 7);
        TicketTableRecord url;
        url.m_uploadUrl = UrlOf(upload, "/up");
        // This mark is what makes the return due. A close that finds Send_Returned or
        // Send_ReturnFailed in the store has nothing left to do.
        url.m_jdfSendStatus = TicketTask::Send_ToPrinter;
        EXPECT_TRUE(Tickets()->UpdateTicketRecord(id, url));
        return id;
    }
    // Fetches the IDs of the entries whose send status is -2, the mark of a failed return, and
    // looks for this one among them.
    static bool ReturnFailed(const std::wstring& id)
    {
        std::list<std::wstring> failed;
        Tickets()->GetRecords(failed, -2);
        return std::find(failed.begin(), failed.end(), id) != failed.end();
    }
};

// Closes a fresh entry for each case and reads the stored ticket back. With good 10 and waste 5,
// the Good partition says 10, the waste one 5, the total on the link is gone and the Component is
// Available.
TEST_F(CloseTask, AmountsLocationAndOperatorAreWrittenIntoTheTicket)
{
    struct SCase
    {
        const char* name;
        bool withComponent;
        int good;
        int waste;
        std::wstring location;
        std::wstring goodAmount;  // of the Good PartAmount, "-" for none
        std::wstring wasteAmount; // of the Waste PartAmount, "-" for none, "absent" without the attribute
        // 0 stands for a location that matched no usable choice. HALL B gives 2, as the ticket's
        // "hall b" is matched without regard to case.
        int chosen;
        const wchar_t* componentStatus;
    } cases[] = {
        {"good 10, waste 0", true, 10, 0, L"HALL B", L"10", L"absent", 2, L"Available"},
        {"no matching location", true, 10, 5, L"Mars", L"10", L"5", 0, L"Available"},
        {"a non-numeric choice is not entered", true, 0, 0, L"Nowhere", L"0", L"absent", 0, L"Unavailable"},
        {"no Component", false, 0, 4, L"Hall A", L"-", L"4", 1, L"Unavailable"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new entry per case keeps the expected ID Employee_1 right, since an employee from an
        // earlier close would already hold that number.
        const std::wstring id = AddEntry(FinishedTicket(c.withComponent), 7);
        CDeviceJobEventInfo record;
        record.nGoodAmount = c.good;
        record.nWasteAmount = c.waste;
        record.strLocation = c.location;
        record.strPersonalID = L"P7";
        record.strFamilyName = L"Okafor";
        Close(id, record);

        JDF::JDFParser parser;
        const JDF::JDFNode node = Stored(id, parser);
        // Also required in the case without a Component: the close is then expected to add both
        // the Component and its output link.
        const JDF::KElement link = node.GetResourceLinkPool().GetElement(L"ComponentLink");
        ASSERT_FALSE(link.isNull());
        EXPECT_FALSE(link.HasAttribute(L"ActualAmount"));
        EXPECT_EQ(link.GetAttribute(L"Usage"), L"Output");
        const JDF::KElement component = node.GetElement(L"ResourcePool").GetElement(L"Component");
        // Good copies decide the status: 10 good gives Available, while 0 good with 4 waste leaves
        // Unavailable.
        EXPECT_EQ(component.GetAttribute(L"Status"), c.componentStatus);
        EXPECT_EQ(component.GetAttribute(L"ComponentType"), L"FinalProduct");
        // A dash survives the loop when no such PartAmount exists. That is expected for Good when
        // the close builds the link itself with 0 good and 4 waste.
        std::wstring good = L"-", waste = L"-";
        for (const JDF::KElement& amount : link.GetElement(L"AmountPool").GetChildElementVector(L"PartAmount"))
        {
            const std::wstring condition = amount.GetElement(L"Part").GetAttribute(L"Condition");
            // Whatever is not Good is taken as waste, which covers the lower-case "waste" of the
            // prepared ticket as well as another spelling written by the close.
            std::wstring& value = (condition == L"Good") ? good : waste;
            // A waste of 0 is expected to remove the attribute, while a good of 0 is written as
            // "0". The word "absent" keeps a removed attribute apart from an empty one.
            value = amount.HasAttribute(L"ActualAmount") ? std::wstring(amount.GetAttribute(L"ActualAmount")) : L"absent";
        }
        EXPECT_EQ(good, c.goodAmount);
        EXPECT_EQ(waste, c.wasteAmount);
        const JDF::KElement location =
            node.GetElement(L"ResourcePool").GetElement(L"NodeInfo").GetElement(L"ZQL:JobLocation");
        EXPECT_EQ(location.GetAttribute(L"Chosen"), std::to_wstring(c.chosen));
        const JDF::KElement employee = node.GetElement(L"ResourcePool").GetElement(L"Employee");
        // A JDF resource: an ID of its own, Class and Status as JDF wants
        // them, no empty list of roles.
        EXPECT_EQ(employee.GetAttribute(L"ID"), L"Employee_1");
        EXPECT_EQ(employee.GetAttribute(L"Class"), L"Implementation");
        EXPECT_EQ(employee.GetAttribute(L"Status"), L"Available");
        EXPECT_EQ(employee.GetAttribute(L"PersonalID"), L"P7");
        EXPECT_FALSE(employee.HasAttribute(L"Roles"));
        EXPECT_FALSE(employee.HasAttribute(L"Shift"));
        EXPECT_EQ(employee.GetElement(L"Person").GetAttribute(L"FamilyName"), L"Okafor");
        // Exactly one link may point to the employee; without it the resource would stand in the
        // pool unused by the node.
        EXPECT_EQ(node.GetResourceLinkPool().GetChildrenWithAttribute(L"EmployeeLink", L"rRef", L"", L"Employee_1").size(),
                  1u);
    }
}

// Rewrites the prepared ticket so that the job location has another prefix or namespace, then
// closes with HALL B. The same namespace under a new prefix, or as the default one, still gives
// choice 2; a foreign namespace leaves Chosen unset.
TEST_F(CloseTask, TheJobLocationIsFoundByItsNamespace)
{
    const std::wstring maker = JDF::ZQL_NAMESPACE_URI;
    const std::wstring declared = L"xmlns:ZQL=\"" + maker + L"\"";
    const struct
    {
        std::wstring rootDeclaration;     // in place of the ticket's xmlns:ZQL
        // Declared on JobLocation itself, a default namespace also covers the choices inside it
        // but not the NodeInfo around it.
        std::wstring locationDeclaration; // added to the JobLocation element
        std::wstring prefix;              // in place of "ZQL:"
        const wchar_t* chosen;            // "" when the location is not read
    } cases[] = {
        {L"xmlns:zql=\"" + maker + L"\"", L"", L"zql:", L"2"},
        {L"", L" xmlns=\"" + maker + L"\"", L"", L"2"},
        {L"xmlns:zql=\"http://other.example/\"", L"", L"zql:", L""},
        {L"xmlns:jdf=\"" + std::wstring(JDF::JDF_NAMESPACE_URI) + L"\"", L"", L"jdf:", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(JDF::WString(c.rootDeclaration + c.locationDeclaration + L" " + c.prefix).GetUTF8String());
        std::wstring text = FinishedTicket();
        text.replace(text.find(declared), declared.size(), c.rootDeclaration);
        // The closing bracket matters: without it the search text would also fit the start of a
        // JobLocationChoice tag.
        const std::wstring location = L"<ZQL:JobLocation>";
        text.replace(text.find(location), location.size(), L"<ZQL:JobLocation" + c.locationDeclaration + L">");
        // Has to run after the two replacements above, which still look for the ZQL spelling. The
        // loop ends because none of the new prefixes contains "ZQL:"; with an empty prefix the
        // four characters are simply cut out and the search goes on from the same place.
        for (size_t at = text.find(L"ZQL:"); at != std::wstring::npos; at = text.find(L"ZQL:", at))
            text.replace(at, 4, c.prefix);
        const std::wstring id = AddEntry(text, 7);
        CDeviceJobEventInfo record;
        record.strLocation = L"HALL B";
        Close(id, record);

        JDF::JDFParser parser;
        const JDF::JDFNode node = Stored(id, parser);
        // With the empty prefix this asks for plain JobLocation, the name the element then bears.
        const JDF::KElement written =
            node.GetElement(L"ResourcePool").GetElement(L"NodeInfo").GetElement(c.prefix + L"JobLocation");
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.GetAttribute(L"Chosen"), c.chosen);
    }
}

// The close (its update alone, or the whole task) and the job auditor write
// one entry's JDF side by side, round after round: neither loses the other's
// change.
TEST_F(CloseTask, WritersOfOneEntrysJDFSideBySideKeepEachOthersChanges)
{
    // One entry serves all the rounds, so the changes pile up in its ticket and a lost one can
    // still be counted at the end.
    const std::wstring id = AddEntry(FinishedTicket());
    CJobAuditor auditor(&m_accessController);
    const int rounds = 12;
    for (int round = 0; round < rounds; ++round)
    {
        CDeviceJobEventInfo closed;
        // A different operator per round gives each close an Employee of its own to add.
        closed.strPersonalID = L"P" + std::to_wstring(round);
        CTicketCloseTask task(id);
        ASSERT_TRUE(task.Init(m_pMonitor, &closed, &m_accessController));
        std::thread closer([&] {
            // Even rounds run the update alone and odd ones the whole task, so both ways of
            // writing meet the auditor.
            if (round % 2 == 0)
                task.UpdateJDF(&closed);
            else
                task.Execute(nullptr);
        });
        std::thread progress([&] {
            // The row is read inside the thread, so it may be out of date by the time the auditor
            // writes; the close's change has to survive that.
            TicketTableRecord row = Row(id);
            CDeviceJobEventInfo event;
            // The start times lie one second apart, which tells the PhaseTime of one round from
            // that of the next.
            event.dtRipStart = JDF::MyDate(1700000000 + round);
            EXPECT_EQ(auditor.WriteJDFAuditInfo(row, &event, AUDITFOR_PRINTING_PROGRESS), 0);
        });
        // Both threads use locals of this round by reference, so they must be joined before the
        // round ends.
        closer.join();
        progress.join();
    }
    JDF::JDFParser parser;
    const JDF::JDFNode printing = Stored(id, parser);
    // After 12 rounds there have to be 12 employees and, below, 12 phase times. One write based on
    // an old text would drop the other side's addition and leave a count short.
    EXPECT_EQ(printing.GetElement(L"ResourcePool").GetChildElementVector(L"Employee").size(),
              static_cast<size_t>(rounds));
    EXPECT_EQ(printing.GetElement(L"AuditPool").GetChildElementVector(L"PhaseTime").size(),
              static_cast<size_t>(rounds));
}

// The upload URL goes before the return URL: with both set there is one upload and no package. A
// failed upload marks the return as failed, while an entry with neither URL has nothing to send
// and is not a failure.
TEST_F(CloseTask, TheJDFGoesBackByUploadElseAsAReturnPackage)
{
    CRecordingServer upload(OK_REPLY), failingUpload(FAILING_REPLY), returns(OK_REPLY);
    ASSERT_TRUE(upload.Ready() && failingUpload.Ready() && returns.Ready());
    struct SCase
    {
        const char* name;
        std::wstring uploadUrl;
        std::wstring returnUrl;
        // Counts what reached the server that answers OK. The upload answered 500 goes to another
        // server, so it stands as 0 here.
        size_t uploads;
        size_t packages;
        bool failed;
    } cases[] = {
        {"both set", UrlOf(upload, "/up"), UrlOf(returns, "/ret"), 1, 0, false},
        {"upload answered 500", UrlOf(failingUpload, "/up"), L"", 0, 0, true},
        {"only the return URL", L"", UrlOf(returns, "/ret"), 0, 1, false},
        {"neither", L"", L"", 0, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t uploadsBefore = upload.Requests().size();
        const size_t packagesBefore = returns.Requests().size();
        const std::wstring id = AddEntry(FinishedTicket(), 7);
        TicketTableRecord urls;
        urls.m_uploadUrl = c.uploadUrl;
        urls.m_jmfReturnUrl = c.returnUrl;
        // With neither URL the record would carry nothing to write, so the update is left out.
        if (!c.uploadUrl.empty() || !c.returnUrl.empty())
        {
            ASSERT_TRUE(Tickets()->UpdateTicketRecord(id, urls));
        }
        Close(id, CDeviceJobEventInfo());
        EXPECT_EQ(upload.Requests().size() - uploadsBefore, c.uploads);
        EXPECT_EQ(returns.Requests().size() - packagesBefore, c.packages);
        EXPECT_EQ(ReturnFailed(id), c.failed);
        if (c.uploads == 1)
        {
            const std::string request = upload.Requests().back();
            EXPECT_EQ(RawRequestHeader(request, "content-type"), "application/vnd.cip4-jdf+xml");
            EXPECT_NE(RawRequestBody(request).find("ID=\"DP1\""), std::string::npos);
            // The row is read after the close, so this compares with the closed ticket and not
            // with the one first added.
            EXPECT_EQ(RawRequestBody(request), StringUtils::UTF8FromUni(Row(id).m_jdf)) << "the JDF as stored";
        }
        if (c.packages == 1)
        {
            std::string jdf;
            JDF::JDFParser parser;
            // Takes the returned package apart: the return parameters come back as an element, the
            // ticket text in jdf. The parser has to outlive the element.
            const JDF::KElement params = ReturnParams(returns.Requests().back(), jdf, parser);
            EXPECT_EQ(params.GetAttribute(L"Completed"), L"DP1");
            EXPECT_NE(jdf.find("ID=\"DP1\""), std::string::npos);
            EXPECT_EQ(jdf, StringUtils::UTF8FromUni(Row(id).m_jdf)) << "the JDF as stored";
        }
    }
}

namespace
{
// A close given the row its caller read, as the ticket controller's close
// of a finished entry is.
class CGivenRowCloseTask : public CTicketCloseTask
{
public:
    // Adds no behaviour of its own; it passes the ID and the row on to the base constructor that
    // takes both.
    CGivenRowCloseTask(std::wstring id, TicketTableRecord row) : CTicketCloseTask(std::move(id), std::move(row)) {}
};
} // namespace

// The given row stands for the read the close would make; what goes back
// is what is stored when the close runs.
TEST_F(CloseTask, AGivenRowIsNotReadAgainButTheStoredJDFIsWhatGoesBack)
{
    CRecordingServer upload(OK_REPLY);
    ASSERT_TRUE(upload.Ready());
    const struct
    {
        const char* name;
        // Plays another writer who changes the store between the caller's read and the close.
        std::function<void(const std::wstring& id)> afterTheRead;
        size_t uploads;
        const char* stored; // in the upload
    } cases[] = {
        {"unchanged", [](const std::wstring&) {}, 1, "ID=\"DP1\""},
        {"replaced by a ticket that cannot be closed",
         [](const std::wstring& id) { ASSERT_TRUE(Tickets()->UpdateJDF(id, L"<Other ID=\"replaced\"/>")); }, 1,
         "ID=\"replaced\""},
        {"removed", [](const std::wstring& id) { ASSERT_TRUE(Tickets()->RemoveTicket(id)); }, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = upload.Requests().size();
        const std::wstring id = FinishedEntryUploadedTo(upload);
        TicketTableRecord read = Row(id);
        // This text exists nowhere but in the given row. If the close sent the row's ticket
        // instead of the stored one, the body would show it and the comparisons below would fail.
        read.m_jdf = L"<JDF ID=\"read before\"/>";
        c.afterTheRead(id);
        CDeviceJobEventInfo record;
        CGivenRowCloseTask task(id, read);
        ASSERT_TRUE(task.Init(m_pMonitor, &record, &m_accessController));
        task.Execute(nullptr);
        // Even a ticket that cannot be closed is expected to go back as it is stored, so the
        // replaced case counts 1. A removed entry leaves nothing to send.
        ASSERT_EQ(upload.Requests().size() - before, c.uploads);
        // Without an upload, the last recorded request would be that of an earlier case.
        if (c.uploads == 0)
            continue;
        const std::string body = RawRequestBody(upload.Requests().back());
        EXPECT_NE(body.find(c.stored), std::string::npos) << body;
        EXPECT_EQ(body, StringUtils::UTF8FromUni(Row(id).m_jdf)) << "the JDF as stored";
    }
}

// The given row's ticket is closed as it is while it is the stored one;
// once another writer stored a change since, the stored ticket is closed.
TEST_F(CloseTask, AGivenRowsTicketIsClosedOnlyWhileItIsTheStoredOne)
{
    CRecordingServer upload(OK_REPLY);
    ASSERT_TRUE(upload.Ready());
    for (const bool writtenSince : {false, true})
    {
        SCOPED_TRACE(writtenSince ? "written since" : "current");
        const std::wstring id = FinishedEntryUploadedTo(upload);
        // Read before the change below, so in the second round the row holds a text that is no
        // longer stored.
        const TicketTableRecord read = Row(id);
        if (writtenSince)
        {
            std::wstring changed = FinishedTicket();
            // A replace of length 0 is an insertion: the new attribute lands just ahead of JobID
            // in the root element.
            changed.replace(changed.find(L"JobID="), 0, L"DescriptiveName=\"written since\" ");
            ASSERT_TRUE(Tickets()->UpdateJDF(id, changed));
        }
        CDeviceJobEventInfo record;
        record.strPersonalID = L"P7";
        CGivenRowCloseTask task(id, read);
        ASSERT_TRUE(task.Init(m_pMonitor, &record, &m_accessController));
        task.Execute(nullptr);

        ASSERT_FALSE(upload.Requests().empty());
        const std::string body = RawRequestBody(upload.Requests().back());
        EXPECT_EQ(body, StringUtils::UTF8FromUni(Row(id).m_jdf)) << "the JDF as stored";
        // The operator's ID shows that the ticket was really closed before it went back, not
        // merely passed on.
        EXPECT_NE(body.find("PersonalID=\"P7\""), std::string::npos) << "closed: " << body;
        // The other writer's attribute must be there exactly when it was written. Its absence in
        // the second round would mean that the old row's text had overwritten it.
        EXPECT_EQ(body.find("written since") != std::string::npos, writtenSince) << body;
    }
}

// Another close made since the row was read (its mark 0 once returned, -2
// while its return failed or was under way) leaves nothing to close: the
// ticket is neither closed again nor returned, though it is still the text
// the row holds.
TEST_F(CloseTask, AGivenRowsCloseClosesNothingOnceItsReturnIsNoLongerDue)
{
    CRecordingServer upload(OK_REPLY);
    ASSERT_TRUE(upload.Ready());
    for (const int mark : {TicketTask::Send_Returned, TicketTask::Send_ReturnFailed})
    {
        SCOPED_TRACE(mark);
        const std::wstring id = FinishedEntryUploadedTo(upload);
        const TicketTableRecord read = Row(id);
        std::wstring marked = id;
        // The mark changes in the store alone. The row in hand still says Send_ToPrinter, so a
        // close that trusted it would send the ticket a second time.
        ASSERT_TRUE(Tickets()->Update_JDFSendStatus(marked, mark));
        CDeviceJobEventInfo record;
        CGivenRowCloseTask task(id, read);
        ASSERT_TRUE(task.Init(m_pMonitor, &record, &m_accessController));
        task.Execute(nullptr);

        EXPECT_TRUE(task.NothingToClose());
        EXPECT_FALSE(task.CloseWaits());
        // The server is shared by both rounds, so an empty list shows that neither of them
        // uploaded.
        EXPECT_TRUE(upload.Requests().empty());
        const TicketTableRecord after = Row(id);
        // Compared inside EXPECT_TRUE, a mismatch does not print two whole tickets.
        EXPECT_TRUE(after.m_jdf == read.m_jdf) << "not closed again";
        EXPECT_EQ(after.m_jdfSendStatus, mark);
    }
}

// With the job database away, the row cannot be read: its return URL is not
// known, so the return is not made, neither does it count as made.
TEST_F(CloseTask, AReturnWhoseRowCannotBeReadIsNotMade)
{
    CRecordingServer returns(OK_REPLY);
    ASSERT_TRUE(returns.Ready());
    const std::wstring id = AddEntry(FinishedTicket(), 7);
    TicketTableRecord url;
    url.m_jmfReturnUrl = UrlOf(returns, "/ret");
    ASSERT_TRUE(Tickets()->UpdateTicketRecord(id, url));
    const TicketTableRecord read = Row(id);
    CDeviceJobEventInfo record;
    // One task has to read the row itself, the other begins with a row in hand; both must end
    // without a return.
    CTicketCloseTask readingTask(id);
    CGivenRowCloseTask givenTask(id, read);
    // Both tasks are initialised while the database still answers, so the outage falls on Execute
    // alone.
    ASSERT_TRUE(readingTask.Init(m_pMonitor, &record, &m_accessController));
    ASSERT_TRUE(givenTask.Init(m_pMonitor, &record, &m_accessController));

    ASSERT_TRUE(TestDatabase::Stop());
    readingTask.Execute(nullptr);
    givenTask.Execute(nullptr);
    // Started again before the results are checked, so that the tests that follow find a running
    // database.
    ASSERT_TRUE(TestDatabase::Start());

    EXPECT_FALSE(readingTask.ReturnMade()) << "the row read by the close";
    EXPECT_FALSE(givenTask.ReturnMade()) << "the row read again once the given one could not be closed";
    // The given row does hold the return URL, yet nothing may be sent from it while the stored
    // ticket cannot be read.
    EXPECT_TRUE(returns.Requests().empty());
}

// With the print server away, a job cannot be deleted from it. An entry in state 7 or 8 keeps that
// state, while one in state 1 goes to -1.
TEST_F(CloseTask, APrintServerOfflineAtTheEndKeepsAFinalState)
{
    m_pMonitor->SetConnected(false);
    for (const auto& [state, after] : {std::pair<int, int>{7, 7}, {8, 8}, {1, -1}})
    {
        SCOPED_TRACE(state);
        const std::wstring id = AddEntry(FinishedTicket(), state);
        CLogCapture log(0);
        CDeviceJobEventInfo record;
        // Asks the close to delete the job on the machine too, which is the part that needs the
        // print server.
        record.nDeleteMachineJob = 1;
        Close(id, record);
        EXPECT_EQ(Row(id).m_state, after);
        EXPECT_TRUE(log.Contains(L"Inside CTicketCloseTask::DoTask() QueueEntryID = . GetMachine returned NULL " + id));
    }
    m_pMonitor->SetConnected(true);
    const std::wstring id = AddEntry(FinishedTicket(), 7);
    CDeviceJobEventInfo record;
    record.nDeleteMachineJob = 1;
    Close(id, record);
    // The list holds exactly one command although three entries were closed before, so the offline
    // closes sent the machine nothing.
    EXPECT_EQ(m_machine->Commands(), std::vector<std::wstring>{L"DeleteJob " + id});
}

// Stores status subscriptions and runs the signal task for an entry; the signals are then read
// from the recording server.
class SignalTask : public CTicketTaskFixture
{
protected:
    static const std::wstring& Query()
    {
        // Built once, on first use, and shared, as Subscribe takes it as the default query.
        static const std::wstring query = L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"Q1\" Type=\"Status\">"
                                          L"<StatusQuParams JobDetails=\"Brief\"/></Query>";
        return query;
    }
    // Returns the ID of the stored subscription row, by which a test can recognise it when read
    // back.
    static int Subscribe(const std::wstring& url, const std::wstring& queueEntryId, const std::wstring& senderId,
                         const std::wstring& deviceId = L"", const std::wstring& query = Query())
    {
        return AddSubscription(url, queueEntryId, senderId, query, deviceId);
    }
    // Runs the task with signals going through a dispatcher of its own, and
    // waits until it posted them.
    static void Signal(const std::wstring& id)
    {
        CSignalDispatcher dispatcher;
        dispatcher.StartUp();
        CTicketSendSignalTask task(id, &dispatcher);
        task.Execute(nullptr);
        // Shutdown has to come before a test looks at the server, or signals still queued would
        // not be counted.
        dispatcher.Shutdown();
    }
};

// A global subscription of the job's own sender takes the place of the job's subscriptions, so
// with /a and /g just /g is answered. Global rows of another sender are ignored, and a query that
// does not parse spoils its own row alone.
TEST_F(SignalTask, AnswersTheGlobalSubscriptionsOfTheJobsSenderElseTheJobsOwn)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    // Stored as the query text of the global rows, which also have -1 in place of a queue entry
    // ID.
    const wchar_t* global = L"ZQL DOR Urezizezo";
    struct SCase
    {
        const char* name;
        std::vector<std::string> rows; // "own", "global", "other global", "broken"
        std::vector<std::string> answered; // paths, in the order posted
        bool rowGone = false;
    } cases[] = {
        {"two rows of the job", {"own:/a", "own:/b"}, {"/b", "/a"}},
        {"a global row of the job's sender", {"own:/a", "global:/g"}, {"/g"}},
        {"a global row of another sender", {"own:/a", "other:/o"}, {"/a"}},
        {"a stored query that does not parse", {"broken:/x", "own:/a"}, {"/a"}},
        {"none", {}, {}},
        {"the entry's row is gone", {"own:/a", "other:/o"}, {}, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Global rows belong to no entry, so those of one case would otherwise be answered in the
        // next.
        ASSERT_TRUE(TestDatabase::ResetTables());
        const std::wstring id = AddEntry(DigitalPrintingTicket(), 6);
        for (const std::string& row : c.rows)
        {
            // The part before the colon picks the kind of subscription and the rest is the path:
            // "global:/g" is a global row that posts to /g.
            const std::string kind = row.substr(0, row.find(':'));
            const std::wstring url = UrlOf(subscriber, row.substr(row.find(':') + 1));
            if (kind == "own")
                Subscribe(url, id, L"Sender1");
            else if (kind == "global")
                Subscribe(url, L"-1", L"Sender1", global);
            else if (kind == "other")
                Subscribe(url, L"-1", L"Sender2", global);
            else
                Subscribe(url, id, L"Sender1", L"", L"<Query");
        }
        // Done after the subscriptions are stored, so the task finds subscriptions but no entry.
        // It then has to stay silent, even towards the job's own subscriber.
        if (c.rowGone)
        {
            ASSERT_TRUE(CDataAccessProvider::GetInstance()->GetTicketDataProvider()->RemoveTicket(id));
        }
        const size_t before = subscriber.Requests().size();
        CLogCapture log;
        Signal(id);
        const auto requests = subscriber.Requests();
        std::vector<std::string> answered;
        for (size_t at = before; at < requests.size(); ++at)
        {
            // The path stands between the first two spaces of the request line. In "POST /b
            // HTTP/1.1" it starts at 5 and the next space is at 7, which gives the two characters
            // "/b".
            const size_t start = requests[at].find(' ') + 1;
            answered.push_back(requests[at].substr(start, requests[at].find(' ', start) - start));
        }
        // Each destination is posted on its own: their order is not kept.
        std::sort(answered.begin(), answered.end());
        std::vector<std::string> expected = c.answered;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(answered, expected);
        // The message belongs to a job with no subscription rows. Rows that exist but go
        // unanswered, as when the entry is gone, must not bring it up.
        EXPECT_EQ(log.Contains(L"Job is not subscribed for Signals"), c.rows.empty());
        for (size_t at = before; at < requests.size(); ++at)
        {
            JDF::JDFParser parser;
            ASSERT_TRUE(parser.StringParse(JDF::WString(RawRequestBody(requests[at]))));
            const JDF::KElement deviceInfo = parser.GetDocument().GetRoot().GetElement(L"Signal").GetElement(L"DeviceInfo");
            // A DeviceInfo always tells a device status: Unknown for a device without row.
            EXPECT_EQ(deviceInfo.GetAttribute(L"DeviceStatus"), L"Unknown");
            const JDF::KElement phase = deviceInfo.GetElement(L"JobPhase");
            EXPECT_EQ(phase.GetAttribute(L"QueueEntryID"), id);
            EXPECT_EQ(phase.GetAttribute(L"JobID"), L"J1");
            EXPECT_FALSE(phase.HasAttribute(L"JobPartID"));
            EXPECT_EQ(phase.GetAttribute(L"StatusDetails"), L"Waiting");
        }
    }
}

// The entry's own state counts, not just what the printer last said: with printer status 1, state
// 2 is Waiting but state 8 is Aborted.
TEST_F(SignalTask, TheJobPhaseSaysWhereTheEntryStands)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    struct SCase
    {
        const char* name;
        int state;
        int printerStatus;
        const wchar_t* phaseStatus;
    } cases[] = {
        {"waiting", 2, 1, L"Waiting"},
        {"its work failed before the printer said anything", 8, 1, L"Aborted"},
        {"failed on the printer", 8, 4, L"Aborted"},
        {"printed", 7, 11, L"Completed"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring id = AddEntry(DigitalPrintingTicket(), c.state);
        // Sets the printer status directly in the row; returning true accepts the change whatever
        // the row held.
        ASSERT_TRUE(Tickets()->ChangeTicketIf(id, [&c](const TicketTableRecord&, TicketTableRecord& change) {
            change.m_status = c.printerStatus;
            return true;
        }));
        // The index comes from the address of c, which works because the loop takes the cases by
        // reference.
        Subscribe(UrlOf(subscriber, "/case" + std::to_string(&c - cases)), id, L"Sender1");
        const size_t before = subscriber.Requests().size();
        Signal(id);
        const auto requests = subscriber.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        JDF::JDFParser parser;
        ASSERT_TRUE(parser.StringParse(JDF::WString(RawRequestBody(requests.back()))));
        const JDF::KElement phase = parser.GetDocument().GetRoot().GetElement(L"Signal").GetElement(L"DeviceInfo")
                                        .GetElement(L"JobPhase");
        EXPECT_EQ(phase.GetAttribute(L"Status"), c.phaseStatus);
    }
}

// Holds the subscriber's answer back so that two earlier signals are still under way when the task
// adds its own. The order of the three requests and the moment of storing can then be checked.
TEST_F(SignalTask, ItsSignalFollowsThoseQueuedBeforeItAndIsStoredOncePosted)
{
    CRecordingServer subscriber(OK_REPLY);
    ASSERT_TRUE(subscriber.Ready());
    // State 8 makes the task's signal say Aborted, a word the two earlier signals do not contain.
    const std::wstring id = AddEntry(DigitalPrintingTicket(), 8);
    const int subscription = Subscribe(UrlOf(subscriber, "/slow"), id, L"Sender1");
    const auto read = [&id] {
        std::vector<StatusSubTableRecord> rows;
        CDataAccessProvider::GetInstance()->GetStatusSubDataProvider()->GetRecords(id, L"Sender1", L"J1", L"", true,
                                                                                 rows);
        return rows;
    };
    std::vector<StatusSubTableRecord> rows = read();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].m_id, subscription);

    CSignalDispatcher dispatcher;
    dispatcher.StartUp();
    // From here on the server takes requests but leaves them unanswered until Release.
    subscriber.Hold();
    // The signals of the entry's printer events, queued before; the first
    // one is on the wire to a subscriber that is slow to answer.
    for (const wchar_t* earlier : {L"<JMF ID=\"event-1\"/>", L"<JMF ID=\"event-2\"/>"})
    {
        // One record carries both signals, its text overwritten in between. The test thus relies
        // on the dispatcher keeping what it needs before SendStatusSignal returns.
        rows[0].m_lastSignal = earlier;
        dispatcher.SendStatusSignal(&rows[0]);
    }
    // Waits until the first signal has arrived, so that it is certainly on its way and the others
    // queue up behind it.
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Requests().size() == 1; }, std::chrono::seconds(10)));
    CTicketSendSignalTask task(id, &dispatcher);
    // Has to return while the subscriber is still held: Release comes later on this same thread,
    // so a task that waited for its post would block the test.
    task.Execute(nullptr);
    EXPECT_EQ(task.GetStatus(), IJDFCTask::Status_NotRun);
    const auto lastSignal = [&read] { return read().at(0).m_lastSignal; };
    EXPECT_EQ(lastSignal().find(L"Aborted"), std::wstring::npos) << "stored before it was posted";
    // Must come before Shutdown, which waits for the queued posts and so for the answers to them.
    subscriber.Release();
    dispatcher.Shutdown();

    const auto requests = subscriber.Requests();
    // Two earlier signals and the one of the task, with none dropped or merged.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].find("event-1"), std::string::npos);
    EXPECT_NE(requests[1].find("event-2"), std::string::npos);
    EXPECT_NE(requests[2].find("Status=\"Aborted\""), std::string::npos) << requests[2];
    EXPECT_NE(lastSignal().find(L"Status=\"Aborted\""), std::wstring::npos);
}

class ResourceTask : public CTicketTaskFixture
{
};

// Sends one command to two connected print servers while a third is offline. Complete loads and
// replaces everything, Incremental loads without replacing, and Remove deletes; an unknown method
// or a command that cannot be read calls nothing.
TEST_F(ResourceTask, ACommandReachesEveryConnectedPrintServerByItsUpdateMethod)
{
    auto second = std::make_shared<CTaskMachine>();
    CTestServerMonitor* other = m_hub.AddMonitor(2);
    other->SetMachine(second);
    CTestServerMonitor* offline = m_hub.AddMonitor(3);
    offline->SetMachine(std::make_shared<CTaskMachine>());
    offline->SetConnected(false);
    const auto command = [](const std::wstring& method) {
        return L"<Command xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"C1\" Type=\"Resource\">"
               L"<ResourceCmdParams UpdateMethod=\"" + method + L"\"><Media ID=\"M1\"/></ResourceCmdParams></Command>";
    };
    struct SCase
    {
        std::wstring text;
        std::wstring operation; // empty: no call
        // A command without UpdateMethod is treated like Complete, so true is expected there as
        // well.
        bool replaceAll;
    } cases[] = {
        {command(L"Complete"), L"Load", true},
        {command(L"Incremental"), L"Load", false},
        {command(L"Remove"), L"Delete", false},
        {command(L"Sideways"), L"", false},
        {L"<Command xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"C1\" Type=\"Resource\"><ResourceCmdParams>"
         L"<Media ID=\"M1\"/></ResourceCmdParams></Command>",
         L"Load", true},
        {L"<Command", L"", false},
        {L"<Command xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" Type=\"Resource\"/>", L"", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        // The counts stand in the order in which the loop below visits the machines, which index
        // relies on.
        const size_t before[] = {m_machine->Resources().size(), second->Resources().size()};
        std::list<IServerMonitor*> monitors;
        m_hub.GetAllServerMonitors(monitors);
        std::wstring text = c.text;
        CResourceModifyTask task(text);
        task.Init(monitors);
        task.Execute(nullptr);
        task.Execute(nullptr); // the list was used up: nothing more
        size_t index = 0;
        for (const auto& machine : {m_machine, second})
        {
            const auto resources = machine->Resources();
            // One call per machine is expected from the two Execute calls together, or none where
            // the command is not usable.
            ASSERT_EQ(resources.size() - before[index++], c.operation.empty() ? 0u : 1u);
            if (c.operation.empty())
                continue;
            EXPECT_EQ(resources.back().operation, c.operation);
            EXPECT_EQ(resources.back().bReplaceAll, c.replaceAll);
        }
    }
    // Checked after the loop, when the tasks are gone; it covers the commands that led to no call
    // as well.
    EXPECT_EQ(CTaskMachineResources::Live(), 0) << "every resources object is freed";
}
