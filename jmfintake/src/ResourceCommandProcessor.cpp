#include "ResourceCommandProcessor.h"

#include "IJDFTicketController.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"

namespace
{
constexpr int RESULT_DONE = 0;
constexpr int RESULT_FAILED = 1;
} // namespace

CResourceCommandProcessor::CResourceCommandProcessor(IJDFTicketController* ticketController)
    : m_ticketController(ticketController)
{
}

int CResourceCommandProcessor::Process(JDF::JDFResponse& response, bool)
{
    try
    {
        const JDF::JDFResourceCmdParams params = m_message.GetResourceCmdParams(0);
        if (params.isNull())
        {
            m_logger->Log(5, L"CResourceCommandProcessor::Process->Failed because ResourceCmdParams are missing");
            AnswerRefusal(response, JMF_RC_INSUFFICIENT_PARAMETERS, L"ResourceCmdParams missing");
            return RESULT_DONE;
        }
        if (!params.GetQueueEntryID().empty() || !params.GetJobID().empty())
        {
            m_logger->Log(5, L"CResourceCommandProcessor::Process->Failed because queueentry id or job id is present");
            AnswerRefusal(response, JMF_RC_NOT_IMPLEMENTED,
                          L"Resource commands for a queue entry or a job are not supported");
            return RESULT_DONE;
        }
        std::wstring command = m_message.ToString();
        m_ticketController->ModifyResource(command);
        return RESULT_DONE;
    }
    catch (...)
    {
        m_logger->Log(5, L"CResourceCommandProcessor::Process() Exception Caught");
        return RESULT_FAILED;
    }
}
