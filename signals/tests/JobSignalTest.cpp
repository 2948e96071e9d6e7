#include "SignalTestSupport.h"

#include "DeviceJobEventInfo.h"
#include "LogCapture.h"
#include "Logger.h"
#include "StatusSignalMaker.h"

#include <climits>
#include <functional>

using namespace SignalTest;

namespace
{
const wchar_t* const SENDER = L"front end";
const wchar_t* const TICKET_JDF = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" "
                                  L"JobID=\"J1\" JobPartID=\"P1\" Status=\"InProgress\" Version=\"1.3\"/>";

const std::wstring SIGNAL_HEAD = L"JMF SenderID=DOR Urezizezo Version=1.3 xsi:type=JMFRootMessage\n"
                                 L" Signal Type=Status refID=Q1 xsi:type=SignalStatus\n"
                                 L"  DeviceInfo DeviceCondition=OK DeviceOperationMode=Productive DeviceStatus=Unknown "
                                 L"StatusDetails=\n";
const std::wstring MIS_DETAILS = L"    MISDetails CostType=Chargeable DeviceOperationMode=Productive WorkType=Original\n";

// The JobPhase line of the fixture job with the attributes given between
// JobPartID and QueueEntryID, and after it.
std::wstring JobPhase(const std::wstring& middle, const std::wstring& status)
{
    return L"   JobPhase JobID=J1 JobPartID=P1" + middle + L" QueueEntryID=QE " + status + L"\n";
}

// A subscription row of the ticket's job.
StatusSubTableRecord JobSubscription(const std::wstring& queueEntryId, const std::wstring& url, const std::wstring& query)
{
    StatusSubTableRecord row;
    row.m_subscription = query;
    row.m_url = url;
    row.m_deviceId = L"DEV1";
    row.m_queueEntryId = queueEntryId;
    row.m_jobId = L"J1";
    row.m_jobPartId = L"P1";
    row.m_senderId = SENDER;
    row.m_jobDetailLevel = L"Brief";
    row.m_response = L"earlier";
    return row;
}

struct SJobCase
{
    const char* name;
    // Changes the subscription row, the ticket and the event record of the
    // standard case; the event record becomes null when noRecord is set.
    std::function<void(StatusSubTableRecord&, TicketTableRecord&, CDeviceJobEventInfo&)> change;
    bool noRecord;
    std::wstring signal;      // as described, the queue entry id shown as "QE"; empty: nothing posted
    const char* sendStatus;   // LASTSIGSENDSTATUS afterwards
    const wchar_t* response;  // RESPONSE afterwards
};
} // namespace

class JobSignalTest : public SignalDatabaseTest
{
protected:
    void SetUp() override
    {
        SignalDatabaseTest::SetUp();
        ASSERT_TRUE(m_ok.Ready());
        ASSERT_TRUE(m_failing.Ready());
        TicketTableRecord row;
        row.m_jdf = TICKET_JDF;
        row.m_jobId = L"J1";
        row.m_jobPartId = L"P1";
        row.m_senderId = SENDER;
        row.m_holdDeviceId = L"DEV1";
        ASSERT_TRUE(Tickets()->AddTicket(&row));
        ASSERT_TRUE(Tickets()->GetTicketRecord(row.m_queueEntryId, &m_ticket));
        m_ticket.m_status = 6; // InProgress
        m_ticket.m_statusMessage = L"printing";
        m_record.nTotalAmount = 12;
        m_record.nPercentComplete = 40;
    }

    // The PercentCompleted of each signal m_ok received ("-" for none).
    std::vector<std::wstring> ReportedPercentages()
    {
        std::vector<std::wstring> reported;
        for (const auto& request : m_ok.Requests())
        {
            const std::wstring body = BodyOf(request);
            const size_t at = body.find(L"PercentCompleted=\"");
            reported.push_back(at == std::wstring::npos ? L"-"
                                                        : body.substr(at + 18, body.find(L'"', at + 18) - at - 18));
        }
        return reported;
    }

    CRecordingServer m_ok{OK_REPLY};
    CRecordingServer m_failing{FAILING_REPLY};
    TicketTableRecord m_ticket;
    CDeviceJobEventInfo m_record;
};

TEST_F(JobSignalTest, EachJobSubscriptionGetsItsSignalAndItsRowTheOutcome)
{
    const std::wstring okUrl = UrlOf(m_ok);
    const std::wstring failingUrl = UrlOf(m_failing);
    const auto same = [](StatusSubTableRecord&, TicketTableRecord&, CDeviceJobEventInfo&) {};
    const std::wstring inProgress = JobPhase(L" PercentCompleted=40", L"Status=InProgress StatusDetails=printing TotalAmount=12");
    const SJobCase cases[] = {
        {"a job subscription", same, false, SIGNAL_HEAD + inProgress + MIS_DETAILS, "1", L"OK"},
        {"a printed job reports 100 percent",
         [](StatusSubTableRecord&, TicketTableRecord& ticket, CDeviceJobEventInfo&) { ticket.m_status = 11; }, false,
         SIGNAL_HEAD + JobPhase(L" PercentCompleted=100", L"Status=Completed StatusDetails=printing TotalAmount=12")
             + MIS_DETAILS,
         "1", L"OK"},
        {"a job that needs the operator gets a notification",
         [](StatusSubTableRecord&, TicketTableRecord& ticket, CDeviceJobEventInfo&) { ticket.m_status = 4; }, false,
         SIGNAL_HEAD + JobPhase(L" PercentCompleted=40", L"Status=Aborted StatusDetails=printing TotalAmount=12")
             + MIS_DETAILS + L"  Notification Class=Error\n   Comment \"QZ operator intervention required\"\n",
         "1", L"OK"},
        {"a job canceled on the printer ended aborted",
         [](StatusSubTableRecord&, TicketTableRecord& ticket, CDeviceJobEventInfo&) { ticket.m_status = 9; }, false,
         SIGNAL_HEAD + JobPhase(L" PercentCompleted=40", L"Status=Aborted StatusDetails=printing TotalAmount=12")
             + MIS_DETAILS,
         "1", L"OK"},
        {"an entry whose work failed before the printer said anything ended aborted",
         [](StatusSubTableRecord&, TicketTableRecord& ticket, CDeviceJobEventInfo&) {
             ticket.m_state = 8;
             ticket.m_status = 1;
         },
         false,
         SIGNAL_HEAD + JobPhase(L" PercentCompleted=40", L"Status=Aborted StatusDetails=printing TotalAmount=12")
             + MIS_DETAILS,
         "1", L"OK"},
        {"no amount writes no TotalAmount",
         [](StatusSubTableRecord&, TicketTableRecord&, CDeviceJobEventInfo& record) { record.nTotalAmount = 0; }, false,
         SIGNAL_HEAD + JobPhase(L" PercentCompleted=40", L"Status=InProgress StatusDetails=printing") + MIS_DETAILS, "1",
         L"OK"},
        {"full job details embed the ticket for a registered URL",
         [](StatusSubTableRecord& row, TicketTableRecord&, CDeviceJobEventInfo&) {
             row.m_subscription = StatusQuery(L"Brief", L"Full");
             row.m_url += L"/registered";
             Register(row.m_url);
         },
         false,
         SIGNAL_HEAD + inProgress + MIS_DETAILS
             + L"    JDF ID=n1 JobID=J1 JobPartID=P1 Status=InProgress Type=DigitalPrinting Version=1.3\n",
         "1", L"OK"},
        {"full job details leave the ticket out for an unregistered URL",
         [](StatusSubTableRecord& row, TicketTableRecord&, CDeviceJobEventInfo&) {
             row.m_subscription = StatusQuery(L"Brief", L"Full");
         },
         false, SIGNAL_HEAD + inProgress + MIS_DETAILS, "1", L"OK"},
        {"a ticket that does not parse is left out",
         [](StatusSubTableRecord& row, TicketTableRecord& ticket, CDeviceJobEventInfo&) {
             row.m_subscription = StatusQuery(L"Brief", L"Full");
             row.m_url += L"/registered";
             Register(row.m_url);
             ticket.m_jdf = L"<JDF ID=";
         },
         false, SIGNAL_HEAD + inProgress + MIS_DETAILS, "1", L"OK"},
        {"device details add the device",
         [](StatusSubTableRecord& row, TicketTableRecord&, CDeviceJobEventInfo&) {
             row.m_subscription = StatusQuery(L"Details", L"Brief");
         },
         false, SIGNAL_HEAD + inProgress + MIS_DETAILS + L"   Device DeviceID=DEV1 FriendlyName=\n", "1", L"OK"},
        {"a subscriber answering 500 keeps its last answer",
         [failingUrl](StatusSubTableRecord& row, TicketTableRecord&, CDeviceJobEventInfo&) { row.m_url = failingUrl; },
         false, SIGNAL_HEAD + inProgress + MIS_DETAILS, "0", L"earlier"},
        {"a subscription without URL is not posted",
         [](StatusSubTableRecord& row, TicketTableRecord&, CDeviceJobEventInfo&) { row.m_url.clear(); }, false, L"",
         "-", L"earlier"},
        {"a request without event record has no amounts", same, true,
         SIGNAL_HEAD + JobPhase(L"", L"Status=InProgress StatusDetails=printing") + MIS_DETAILS, "1", L"OK"},
    };
    for (const SJobCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        StatusSubTableRecord row = JobSubscription(m_ticket.m_queueEntryId, okUrl, StatusQuery(L"Brief", L"Brief"));
        TicketTableRecord ticket = m_ticket;
        CDeviceJobEventInfo record = m_record;
        test.change(row, ticket, record);
        row = AddSubscription(row);
        const size_t okBefore = m_ok.Requests().size();
        const size_t failingBefore = m_failing.Requests().size();

        Generate([&](CStatusSignalGeneratorThread& generator) {
            EXPECT_EQ(generator.GenerateTicketStatusSignal(&ticket, test.noRecord ? nullptr : &record), 0);
        });

        const std::vector<std::string> posted = row.m_url == failingUrl ? m_failing.Requests() : m_ok.Requests();
        const size_t before = row.m_url == failingUrl ? failingBefore : okBefore;
        const StatusSubTableRecord stored = Stored(row.m_id);
        if (test.signal.empty())
        {
            EXPECT_EQ(m_ok.Requests().size(), okBefore);
            EXPECT_EQ(m_failing.Requests().size(), failingBefore);
        }
        else
        {
            ASSERT_EQ(posted.size(), before + 1);
            const std::wstring body = BodyOf(posted.back());
            EXPECT_EQ(Replaced(Described(body), L"QueueEntryID=" + ticket.m_queueEntryId, L"QueueEntryID=QE"), test.signal);
            EXPECT_EQ(Wide(TargetOf(posted.back())), row.m_url.substr(row.m_url.find(L'/', 7)));
        }
        // The row holds the signal made for it, posted or not.
        EXPECT_EQ(Replaced(Described(stored.m_lastSignal), L"QueueEntryID=" + ticket.m_queueEntryId,
                           L"QueueEntryID=QE"),
                  test.signal.empty() ? SIGNAL_HEAD + inProgress + MIS_DETAILS : test.signal);
        if (!test.signal.empty())
        {
            EXPECT_EQ(stored.m_lastSignal, BodyOf(posted.back()));
        }
        EXPECT_EQ(SendStatus(row.m_id), test.sendStatus);
        EXPECT_EQ(stored.m_response, test.response);
        ASSERT_TRUE(Subscriptions()->DeleteRecord(row.m_id));
    }
}

TEST_F(JobSignalTest, GlobalJobSubscriptionsOfTheSenderTakeOverFromTheJobsOwn)
{
    const StatusSubTableRecord own =
        AddSubscription(JobSubscription(m_ticket.m_queueEntryId, UrlOf(m_ok, "/own"), StatusQuery(L"Brief", L"Brief")));
    StatusSubTableRecord global = JobSubscription(L"-1", UrlOf(m_ok, "/global"), StatusQuery(L"Brief", L"Brief"));
    global.m_deviceId = GLOBAL_DEVICE;
    global.m_jobId.clear();
    global.m_jobPartId.clear();
    global = AddSubscription(global);
    // A global subscription of another sender changes nothing.
    StatusSubTableRecord foreign = global;
    foreign.m_senderId = L"someone else";
    foreign.m_url = UrlOf(m_ok, "/foreign");
    foreign = AddSubscription(foreign);

    Generate([&](CStatusSignalGeneratorThread& generator) {
        generator.GenerateTicketStatusSignal(&m_ticket, &m_record);
    });

    const std::vector<std::string> posted = m_ok.Requests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(TargetOf(posted[0]), "/global");
    EXPECT_EQ(SendStatus(global.m_id), "1");
    EXPECT_EQ(SendStatus(own.m_id), "-");
    EXPECT_TRUE(Stored(own.m_id).m_lastSignal.empty());

    // Without it, the job's own subscriptions are served.
    ASSERT_TRUE(Subscriptions()->DeleteRecord(global.m_id));
    Generate([&](CStatusSignalGeneratorThread& generator) {
        generator.GenerateTicketStatusSignal(&m_ticket, &m_record);
    });
    ASSERT_EQ(m_ok.Requests().size(), 2u);
    EXPECT_EQ(TargetOf(m_ok.Requests()[1]), "/own");
}

TEST_F(JobSignalTest, ARequestToManySubscribersHandsEachItsOwnSignalLastToFirst)
{
    // Enough subscriptions for their signals to be made on several threads.
    const size_t count = 40;
    const size_t unmade = 7;
    std::vector<StatusSubTableRecord> rows;
    for (size_t n = 0; n < count; ++n)
    {
        const std::string id = "Q" + std::to_string(n);
        StatusSubTableRecord row =
            JobSubscription(m_ticket.m_queueEntryId, UrlOf(m_ok, "/" + id), StatusQuery(L"Brief", L"Brief", Wide(id)));
        if (n == unmade)
            row.m_subscription = L"<Query ID=";
        rows.push_back(AddSubscription(row));
    }
    // Printed: every signal says 100, also those made on other threads.
    m_ticket.m_status = 11;
    CHandOverRecorder recorder;
    CStatusSignalGeneratorThread generator(&recorder, &recorder);
    ASSERT_TRUE(generator.Init());
    ASSERT_TRUE(generator.Startup());
    generator.GenerateTicketStatusSignal(&m_ticket, &m_record);
    generator.Shutdown();

    std::vector<std::wstring> lastToFirst;
    for (size_t n = count; n-- > 0;)
        if (n != unmade)
            lastToFirst.push_back(rows[n].m_url);
    EXPECT_EQ(recorder.m_urls, lastToFirst);
    for (size_t n = 0; n < recorder.m_signals.size(); ++n)
    {
        const std::wstring& url = recorder.m_urls[n];
        SCOPED_TRACE(url);
        const std::wstring id = url.substr(url.rfind(L'/') + 1);
        EXPECT_NE(recorder.m_signals[n].find(L"refID=\"" + id + L"\""), std::wstring::npos);
        EXPECT_NE(recorder.m_signals[n].find(L"PercentCompleted=\"100\""), std::wstring::npos);
    }
}

TEST_F(JobSignalTest, TheMakerSetsThePercentageOfAPrintedJobInTheRecordItIsGiven)
{
    CStatusSignalMaker maker(Logger::Initialise());
    m_ticket.m_status = 11;
    maker.Init(m_ticket);
    StatusSubTableRecord row = JobSubscription(m_ticket.m_queueEntryId, UrlOf(m_ok), StatusQuery(L"Brief", L"Brief"));
    ASSERT_EQ(maker.MakeStatusSignal(&row, &m_record), 0);
    EXPECT_EQ(m_record.nPercentComplete, 100);
    EXPECT_NE(maker.GetSignal().find(L"PercentCompleted=\"100\""), std::wstring::npos);

    // What cannot be made leaves an empty signal.
    EXPECT_EQ(maker.MakeStatusSignal(nullptr, &m_record), -1);
    row.m_subscription = L"<Query ID=";
    EXPECT_EQ(maker.MakeStatusSignal(&row, &m_record), -1);
    EXPECT_TRUE(maker.GetSignal().empty());
    row.m_subscription = L"<NotAMessage/>";
    EXPECT_EQ(maker.MakeStatusSignal(&row, &m_record), -1);
}

TEST_F(JobSignalTest, AnUnknownPercentageIsLeftOutAndNoneGoesBackWithinAJob)
{
    const StatusSubTableRecord row =
        AddSubscription(JobSubscription(m_ticket.m_queueEntryId, UrlOf(m_ok), StatusQuery(L"Brief", L"Brief")));
    // Ticket active (not known yet), two images, a progress event without one.
    const int told[] = {-1, 50, 100, 0};
    Generate([&](CStatusSignalGeneratorThread& generator) {
        for (int percent : told)
        {
            m_record.nPercentComplete = percent;
            generator.GenerateTicketStatusSignal(&m_ticket, &m_record);
        }
    });
    EXPECT_EQ(ReportedPercentages(), (std::vector<std::wstring>{L"-", L"50", L"100", L"100"}));
    EXPECT_EQ(SendStatus(row.m_id), "1");
}

// A print server reconnected gets a new generator; its owner keeps what the
// signals reported.
TEST_F(JobSignalTest, NoPercentageGoesBackWithTheNextGeneratorOfTheSameOwner)
{
    AddSubscription(JobSubscription(m_ticket.m_queueEntryId, UrlOf(m_ok), StatusQuery(L"Brief", L"Brief")));
    CJobProgress progress;
    for (int percent : {50, 0})
    {
        Generate(
            [&](CStatusSignalGeneratorThread& generator) {
                m_record.nPercentComplete = percent;
                generator.GenerateTicketStatusSignal(&m_ticket, &m_record);
            },
            &progress);
    }
    EXPECT_EQ(ReportedPercentages(), (std::vector<std::wstring>{L"50", L"50"}));
}

// What is kept for an entry goes once it ended, however the printer ended
// it, so that it does not grow with every entry the connector handled.
TEST_F(JobSignalTest, TheKeptPercentageOfAnEntryGoesOnceTheEntryEnded)
{
    struct SEnd
    {
        const char* name;
        int state;       // the entry's STATE in the last signal's row
        bool jobEnded;   // the last event reported the end of printing
        size_t kept;
    };
    const SEnd ends[] = {
        {"printed, with its end of printing", 7, true, 0},
        {"deleted on the printer, Aborted without an end of printing", 8, false, 0},
        {"Completed without an end of printing", 7, false, 0},
        {"still printing", 1, false, 1},
    };
    for (const SEnd& end : ends)
    {
        SCOPED_TRACE(end.name);
        CJobProgress progress;
        TicketTableRecord printing = m_ticket;
        printing.m_state = 1;
        TicketTableRecord last = m_ticket;
        last.m_state = end.state;
        Generate(
            [&](CStatusSignalGeneratorThread& generator) {
                m_record.nPercentComplete = 50;
                generator.GenerateTicketStatusSignal(&printing, &m_record);
                m_record.nPercentComplete = 30;
                m_record.bJobEnded = end.jobEnded;
                generator.GenerateTicketStatusSignal(&last, &m_record);
            },
            &progress);
        m_record.bJobEnded = false;
        EXPECT_EQ(progress.KeptEntries(), end.kept);
    }
}

TEST_F(JobSignalTest, AStatusQueryAskedOnceIsAnsweredAsASignalWouldBe)
{
    JDF::JDFDoc answer(JDF::JDFDoc::DocType_JMF);
    JDF::JDFResponse response = answer.GetJMFRoot().AppendResponse(JDF::JDFMessage::Type_Status);
    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(JDF::WString(StatusQuery(L"Brief", L"Brief"))));
    DeviceTableRecord device;
    device.m_deviceId = L"DEV1";
    device.m_status = 1; // Idle
    CStatusSignalMaker maker(Logger::Initialise());
    maker.Init(device);
    maker.Init(m_ticket);
    ASSERT_TRUE(maker.AnswerStatusQuery(response, JDF::JDFMessage(parser.GetDocument().GetRoot())));
    const JDF::KElement info = response.GetElement(L"DeviceInfo");
    EXPECT_EQ(info.GetAttribute(L"DeviceStatus"), L"Idle");
    const JDF::KElement phase = info.GetElement(L"JobPhase");
    EXPECT_EQ(phase.GetAttribute(L"QueueEntryID"), m_ticket.m_queueEntryId);
    // No event record: no amounts, no percentage.
    EXPECT_FALSE(phase.HasAttribute(L"PercentCompleted"));
    EXPECT_FALSE(phase.HasAttribute(L"TotalAmount"));
}

// Numbers JDF has no name for, from the printer or unset (-1): the device
// status reads Unknown, condition, mode and job status are left out.
TEST_F(JobSignalTest, NumbersOutsideTheStatusListsAreLeftOut)
{
    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(JDF::WString(StatusQuery(L"Brief", L"Brief"))));
    for (const int number : {-1, -2, 15, 16, 99, 1000, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(number);
        JDF::JDFDoc answer(JDF::JDFDoc::DocType_JMF);
        JDF::JDFResponse response = answer.GetJMFRoot().AppendResponse(JDF::JDFMessage::Type_Status);
        DeviceTableRecord device;
        device.m_deviceId = L"DEV1";
        device.m_status = number;
        device.m_condition = number;
        TicketTableRecord ticket = m_ticket;
        ticket.m_status = number;
        CStatusSignalMaker maker(Logger::Initialise());
        maker.Init(device);
        maker.Init(ticket);
        ASSERT_TRUE(maker.AnswerStatusQuery(response, JDF::JDFMessage(parser.GetDocument().GetRoot())));
        const JDF::KElement info = response.GetElement(L"DeviceInfo");
        EXPECT_EQ(info.GetAttribute(L"DeviceStatus"), L"Unknown");
        // The job signal's own condition and mode stay.
        EXPECT_EQ(info.GetAttribute(L"DeviceCondition"), L"OK");
        EXPECT_EQ(info.GetAttribute(L"DeviceOperationMode"), L"Productive");
        EXPECT_FALSE(info.GetElement(L"JobPhase").HasAttribute(L"Status"));
    }
}

TEST_F(JobSignalTest, SubscriberPasswordsStayOutOfTheLog)
{
    const std::wstring url = L"http://reader:s3cret@127.0.0.1:" + std::to_wstring(m_ok.Port()) + L"/signals";
    const StatusSubTableRecord row =
        AddSubscription(JobSubscription(m_ticket.m_queueEntryId, url, StatusQuery(L"Brief", L"Brief")));
    CLogCapture log(5);
    Generate([&](CStatusSignalGeneratorThread& generator) {
        generator.GenerateTicketStatusSignal(&m_ticket, &m_record);
    });
    EXPECT_TRUE(log.Contains(L"Registerd URL : http://127.0.0.1:"));
    for (const std::wstring& line : log.Messages())
        EXPECT_EQ(line.find(L"s3cret"), std::wstring::npos) << JDF::WString(line).GetUTF8String();
    EXPECT_FALSE(Stored(row.m_id).m_lastSignal.empty());
}
