/*
 * Checks a JMF Resource command and passes it to the ticket controller only if it changes media,
 * names no queue entry or job, and has a known UpdateMethod. Each failed check writes its refusal
 * into the response and still returns RESULT_DONE, since the command has then been answered.
 * RESULT_FAILED is left for exceptions.
 */
#include "ResourceCommandProcessor.h"

#include "IJDFTicketController.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "ProcessResults.h"

namespace
{
const wchar_t* const MEDIA = L"Media";

// The printer takes media only: the command names Media as its resource,
// or carries Media without naming a resource.
bool ChangesMedia(const JDF::JDFResourceCmdParams& params)
{
    // A ResourceName decides alone: a command that names another resource is refused even if it
    // also carries a Media element.
    if (params.HasAttribute(L"ResourceName"))
        return params.GetAttribute(L"ResourceName") == MEDIA;
    return !params.GetElement(MEDIA).isNull();
}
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
        // One of the two ids is enough to refuse, since the command would then be meant for a
        // single job and not for the printer's media.
        if (!params.GetQueueEntryID().empty() || !params.GetJobID().empty())
        {
            m_logger->Log(5, L"CResourceCommandProcessor::Process->Failed because queueentry id or job id is present");
            AnswerRefusal(response, JMF_RC_NOT_IMPLEMENTED,
                          L"Resource commands for a queue entry or a job are not supported");
            return RESULT_DONE;
        }
        // Anything else would reach the printer as an empty list of media,
        // which a Complete command takes as all of them to delete.
        if (!ChangesMedia(params))
        {
            m_logger->Log(3, L"Resource command refused: only Media can be changed on the printer");
            AnswerRefusal(response, JMF_RC_NOT_IMPLEMENTED, L"Only Media resources can be changed on the printer");
            return RESULT_DONE;
        }
        // The enum no longer holds what the sender wrote, so the log line quotes the raw
        // attribute.
        if (params.GetUpdateMethod() == JDF::JDFResourceCmdParams::UpdateMethod_Unknown)
        {
            m_logger->Log(3, L"Resource command refused: UpdateMethod \"%s\" is none of Complete, Incremental and "
                             L"Remove",
                          std::wstring(params.GetAttribute(L"UpdateMethod")));
            AnswerRefusal(response, JMF_RC_UNKNOWN_PARAMETER, L"UpdateMethod must be Complete, Incremental or Remove");
            return RESULT_DONE;
        }
        // The whole message is handed on as text, not only the parameters checked here.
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
