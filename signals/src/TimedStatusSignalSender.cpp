#include "TimedStatusSignalSender.h"

#include "DataAccessProvider.h"
#include "IStatusSignalSender.h"
#include "JMFSender.h"
#include "Logger.h"
#include "jdf/Exception.h"

#include <list>
#include <vector>

namespace
{
const int JDF_TO_BE_RETURNED = -2;
}

CTimedStatusSignalSender::CTimedStatusSignalSender(IStatusSignalSender* sender, int intervalMs)
    : CPollingThread(intervalMs), m_pSender(sender)
{
}

bool CTimedStatusSignalSender::Startup()
{
    return false;
}

bool CTimedStatusSignalSender::Shutdown()
{
    return false;
}

bool CTimedStatusSignalSender::Poll()
{
    m_logger->Log(5, L"Inside CTimedStatusSignalSender::Poll() - Polling");
    CDataAccessProvider* database = CDataAccessProvider::GetInstance();
    std::vector<StatusSubTableRecord> undelivered;
    database->GetStatusSubDataProvider()->GetRecords(false, undelivered);
    for (StatusSubTableRecord& subscription : undelivered)
    {
        if (subscription.m_lastSignal.empty())
        {
            m_logger->Log(5, L"Inside CTimedStatusSignalSender::Poll() - No records to send");
            continue;
        }
        m_pSender->SendStatusSignal(&subscription);
        m_logger->Log(5, L"Inside CTimedStatusSignalSender::Poll() - Status Send");
    }
    std::list<std::wstring> unreturned;
    database->GetTicketDataProvider()->GetRecords(unreturned, JDF_TO_BE_RETURNED);
    for (std::wstring& queueEntryId : unreturned)
        SendJDFToURL(queueEntryId);
    m_logger->Log(5, L"Inside CTimedStatusSignalSender::Poll() - Exiting");
    return true;
}

void CTimedStatusSignalSender::SendJDFToURL(std::wstring& queueEntryId)
{
    m_logger->Log(5, L"Inside  CTimedStatusSignalSender::SendJDFToURL QueueEntryID = %s", queueEntryId);
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    TicketTableRecord ticket;
    if (!tickets->GetTicketRecord(queueEntryId, &ticket))
        m_logger->Log(5, L" CTimedStatusSignalSender::SendJDFToURL->Failed in retrieving the ticketrecord "
                         L"QueueEntryID = %s",
                      queueEntryId);
    std::wstring jdf;
    if (!tickets->GetJDF(queueEntryId, jdf))
        m_logger->Log(5, L" CTimedStatusSignalSender::SendJDFToURL->Failed in parsing the JDF string QueueEntryID = %s",
                      queueEntryId);
    m_logger->Log(5, L"CTicketCloseTask::SendJDFToURL->All set to SendReturnJDF for QueueEntry = %s", queueEntryId);
    try
    {
        CJMFSender sender(ticket.m_holdDeviceId, ticket.m_senderId, ticket.m_uploadUrl);
        if (sender.Send(jdf))
        {
            tickets->Update_JDFSendStatus(queueEntryId, 0);
            m_logger->Log(5, L" CTimedStatusSignalSender::SendJDFToURL->Success to upload the JDF. QueueEntryID = %s",
                          queueEntryId);
        }
        else
        {
            m_logger->Log(5, L" CTimedStatusSignalSender::SendJDFToURL->Failed to upload the JDF. QueueEntryID = %s",
                          queueEntryId);
        }
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5,
                      L" CTimedStatusSignalSender::SendJDFToURL->Exception caught while uploading the JDF. "
                      L"QueueEntryID = %s",
                      queueEntryId);
    }
}
