#pragma once

// Signal tests run against the private job database, with subscribers that
// are loopback HTTP servers recording every request.

#include "DataAccessProvider.h"
#include "IStatusSignalSender.h"
#include "JobStoreTestSuite.h"
#include "RecordingServer.h"
#include "StatusSignalGeneratorThread.h"
#include "StatusSignalingController.h"
#include "jdf/JDF.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace SignalTest
{
const char* const OK_REPLY = "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\nOK";
const char* const FAILING_REPLY = "HTTP/1.1 500 Internal Server Error\r\ncontent-length:4\r\n\r\nFAIL";
const wchar_t* const GLOBAL_DEVICE = L"ZQL DOR Urezizezo";

inline std::wstring Wide(const std::string& text)
{
    return JDF::WString(text);
}

inline std::wstring UrlOf(const CRecordingServer& server, const std::string& path = "/signals")
{
    return Wide("http://127.0.0.1:" + std::to_string(server.Port()) + path);
}

// The body of a raw request, as text.
inline std::wstring BodyOf(const std::string& request)
{
    return Wide(RawRequestBody(request));
}

inline std::string TargetOf(const std::string& request)
{
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// Keeps the URL and the signal of each row a generator hands over, in order.
class CHandOverRecorder : public IStatusSignalSender
{
public:
    int SendStatusSignal(StatusSubTableRecord* subscription) override
    {
        m_urls.push_back(subscription->m_url);
        m_signals.push_back(subscription->m_lastSignal);
        return 0;
    }
    int SendReturnQueueEntry(TicketTableRecord*) override { return 0; }

    std::vector<std::wstring> m_urls;
    std::vector<std::wstring> m_signals;
};

// A stored Status query with its subscription.
inline std::wstring StatusQuery(const std::wstring& deviceDetails, const std::wstring& jobDetails,
                                const std::wstring& id = L"Q1")
{
    return L"<Query xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"" + id + L"\" Type=\"Status\">"
           L"<StatusQuParams DeviceDetails=\"" + deviceDetails + L"\" JobDetails=\"" + jobDetails + L"\"/>"
           L"<Subscription URL=\"http://subscriber/\"/></Query>";
}

// An element and what is below it, one line each, indented by depth:
// the name, then the attributes sorted by name without namespace
// declarations, time stamps and the message ID, which differ per run.
inline void Describe(const JDF::KElement& element, int depth, std::wstring& text)
{
    text += std::wstring(static_cast<size_t>(depth), L' ') + element.GetNodeName();
    auto attributes = element.GetAttributeMap();
    std::sort(attributes.begin(), attributes.end());
    for (const auto& [name, value] : attributes)
    {
        if (name == L"TimeStamp" || name.rfind(L"xmlns", 0) == 0 || (name == L"ID" && element.GetNodeName() == L"Signal"))
            continue;
        text += L" " + name + L"=" + value;
    }
    if (!element.GetText().empty())
        text += L" \"" + element.GetText() + L"\"";
    text += L"\n";
    for (const JDF::KElement& child : element.GetChildElementVector())
        Describe(child, depth + 1, text);
}

// The signal text in that form; "not XML" when it does not parse.
inline std::wstring Described(const std::wstring& jmf)
{
    JDF::JDFParser parser;
    if (!parser.StringParse(JDF::WString(jmf)))
        return L"not XML";
    std::wstring text;
    Describe(parser.GetDocument().GetRoot(), 0, text);
    return text;
}

// Every occurrence of from replaced by to.
inline std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); !from.empty() && at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
} // namespace SignalTest

class SignalDatabaseTest : public CJobStoreTestSuite
{
protected:
    static void SetUpTestSuite()
    {
        CJobStoreTestSuite::SetUpTestSuite();
        ConfigStore::SetAgentSenderID();
        ConfigStore::SetIntAttribute("Log/JMF", 0);
    }

    static IStatusSubDataProvider* Subscriptions()
    {
        return CDataAccessProvider::GetInstance()->GetStatusSubDataProvider();
    }

    // A new STATSSUBS row; its ID is filled in.
    static StatusSubTableRecord AddSubscription(StatusSubTableRecord row)
    {
        EXPECT_TRUE(Subscriptions()->AddRecord(&row));
        return row;
    }

    static void Register(const std::wstring& url, const std::wstring& queryId = L"Q1")
    {
        CJobSenderData recipient(queryId, url);
        CDataAccessProvider::GetInstance()->GetJobSenderDataProvider()->AddRecord(recipient);
    }

    // The row as stored now.
    static StatusSubTableRecord Stored(int id)
    {
        std::vector<StatusSubTableRecord> rows;
        Subscriptions()->GetRecords(L"", L"", L"", L"", true, rows);
        for (const StatusSubTableRecord& row : rows)
            if (row.m_id == id)
                return row;
        ADD_FAILURE() << "no subscription " << id;
        return StatusSubTableRecord();
    }

    // LASTSIGSENDSTATUS of the row: "1", "0" or "-" when never written.
    static std::string SendStatus(int id)
    {
        for (bool delivered : {true, false})
        {
            std::vector<StatusSubTableRecord> rows;
            Subscriptions()->GetRecords(delivered, rows);
            for (const StatusSubTableRecord& row : rows)
                if (row.m_id == id)
                    return delivered ? "1" : "0";
        }
        return "-";
    }

    // Runs one generator with the connector's senders until every request
    // given to it was handled and every post made.
    template <typename Requests>
    static void Generate(Requests requests, CJobProgress* progress = nullptr)
    {
        CStatusSignalingController controller;
        controller.Startup();
        CStatusSignalGeneratorThread generator(controller.GetJobStatusSignalSenderInterface(),
                                               controller.GetDeviceStatusSignalSenderInterface(), progress);
        ASSERT_TRUE(generator.Init());
        ASSERT_TRUE(generator.Startup());
        requests(generator);
        generator.Shutdown();
        controller.Shutdown();
    }
};
