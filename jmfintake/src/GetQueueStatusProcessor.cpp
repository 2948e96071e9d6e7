/*
 * Answers a QueueStatus request with a Queue holding its devices, its size and its entries, for
 * one device or for the whole connector. The entries are read in pages and written aside as text,
 * so a long queue never stands in memory as a whole tree of elements. Only when every page has
 * been written is that text attached to the Queue. If a read or write fails on the way, the Queue
 * is taken out again and the request is refused.
 */
#include "GetQueueStatusProcessor.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "DeviceList.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "ProcessResults.h"
#include "QueueController.h"
#include "QueueEntryState.h"
#include "SpooledNodes.h"
#include "SpooledText.h"
#include "jdf/WrittenNodes.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace
{
// Rows read and written as text at a time.
constexpr int PAGE_ROWS = 1000;

// The QueueEntry elements of an answer, written ahead page by page.
class CWrittenEntries : public CSpooledNodes
{
public:
    int m_count = 0;
};
} // namespace

CGetQueueStatusProcessor::CGetQueueStatusProcessor(CQueueController* queueController)
    : m_queueController(queueController)
{
}

int CGetQueueStatusProcessor::Process(JDF::JDFResponse& response, bool)
{
    m_logger->Log(5, L"Inside CGetQueueStatusProcessor::Process");
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    ITicketDataProvider* tickets = access ? access->GetTicketDataProvider() : nullptr;
    const bool wholeConnector = IsConnectorItself(m_deviceID);
    // Nothing here means the device table could not be read, which leads to the refusal below. An
    // empty list is still answered, with a Queue that names no device.
    const std::optional<std::vector<std::wstring>> deviceIDs =
        wholeConnector ? ReadAllDeviceIds() : std::vector<std::wstring>{m_deviceID};
    try
    {
        if (tickets && deviceIDs)
        {
            JDF::JDFQueue queue = response.AppendQueue();
            queue.SetDeviceID(ConfigStore::GetAgentSenderID());
            queue.SetStatus(m_queueController ? m_queueController->GetQueueStatus(m_deviceID)
                                              : JDF::JDFQueue::Status_Running);
            for (auto id = deviceIDs->rbegin(); id != deviceIDs->rend(); ++id)
                AppendQueueDevice(queue, *id, m_senderID);
            auto entries = std::make_shared<CWrittenEntries>();
            if (WriteEntries(*tickets, wholeConnector, queue, entries->m_text, entries->m_count))
            {
                // The size is known only now, after the last page, and counts the entries written
                // rather than coming from a separate query that could disagree with them.
                queue.SetQueueSize(entries->m_count);
                if (entries->m_count > 0)
                    JDF::AppendWrittenChildren(queue, std::move(entries));
                return RESULT_DONE;
            }
            // Without this the refusal would go out beside a Queue that has devices but no
            // entries.
            queue.DeleteNode();
        }
    }
    catch (...)
    {
        m_logger->Log(0, L"Exception caught in CGetQueueStatusProcessor::Process");
        return RESULT_DONE;
    }
    m_logger->Log(1, L"CGetQueueStatusProcessor::Process Failed: the queue entries could not be read");
    AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The queue entries could not be read");
    return RESULT_FAILED;
}

bool CGetQueueStatusProcessor::WriteEntries(ITicketDataProvider& tickets, bool wholeConnector,
                                            const JDF::JDFQueue& queue, CSpooledText& text, int& count)
{
    const std::optional<std::wstring> device =
        wholeConnector ? std::nullopt : std::optional<std::wstring>(m_deviceID);
    std::vector<TicketTableRecord> page;
    // The id of the last entry written, from which the next page goes on; empty for the first
    // page.
    std::wstring after;
    std::string written;
    bool more = true;
    while (more)
    {
        // A row beyond the page tells whether another page follows.
        page.clear();
        if (!tickets.GetQueueEntryPage(device, after, PAGE_ROWS + 1, page))
            return false;
        // With 2500 entries the reads give 1001, 1001 and 500 rows, and the third ends the loop.
        // Exactly 1000 entries need one read, since no extra row comes back. The extra row is
        // dropped by the resize and read again as the first of the next page, because "after"
        // names the last row kept.
        more = page.size() > static_cast<size_t>(PAGE_ROWS);
        page.resize(std::min(page.size(), static_cast<size_t>(PAGE_ROWS)));
        // The page's elements stand in a document of their own, written as
        // they would be in the answer's queue.
        JDF::JDFDoc scratch(JDF::JDFDoc::DocType_JMF);
        JDF::JDFQueue pageQueue = scratch.GetJMFRoot().AppendResponse(L"QueueStatus").AppendQueue();
        for (const TicketTableRecord& row : page)
            AppendListedEntry(pageQueue, row);
        written.clear();
        JDF::WriteChildrenAs(pageQueue, queue, written);
        if (!text.Append(written))
        {
            m_logger->Log(1, L"CGetQueueStatusProcessor::Process: the queue entries could not be written aside");
            return false;
        }
        count += static_cast<int>(page.size());
        if (!page.empty())
            after = page.back().m_queueEntryId;
    }
    return true;
}
