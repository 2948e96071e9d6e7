#include "StopPersistentChannelProcessor.h"

#include "DataAccessProvider.h"
#include "JMFErrorAnswer.h"
#include "JMFMessageKeys.h"
#include "Logger.h"

int CStopPersistentChannelProcessor::Process(JDF::JDFResponse& response, bool)
{
    m_logger->Log(5, L"Inside CStopPersistentChannelProcessor::Process()");
    const JDF::JDFStopPersChParams params = m_message.GetStopPersChParams(0);
    if (params.HasAttribute(L"MessageType") && params.GetMessageType() != L"Status")
    {
        AnswerRefusal(response, JMF_RC_UNKNOWN_PARAMETER, JMFMessageKeys::UNSUPPORTED_MESSAGE_TYPE);
        m_logger->Log(5, L"Inside CStopPersistentChannelProcessor::Process() : UnSupported MessageType");
        return 0;
    }
    if (params.GetURL().empty())
    {
        AnswerRefusal(response, JMF_RC_INSUFFICIENT_PARAMETERS, JMFMessageKeys::NO_URL);
        m_logger->Log(5, L"Inside CStopPersistentChannelProcessor::Process() : No URL");
        return 0;
    }

    // An empty field matches every row. A ChannelID names the channel
    // whole: whatever device or entry its rows were stored under (a
    // subscription sent to a device's URL is the connector's, one for a job
    // has a row per entry), all of them go.
    StatusSubTableRecord match;
    match.m_url = params.GetURL();
    match.m_senderId = m_senderID;
    match.m_referenceId = params.GetChannelID();
    if (match.m_referenceId.empty())
    {
        match.m_deviceId = params.GetDeviceID();
        match.m_jobId = params.GetJobID();
        match.m_jobPartId = params.GetJobPartID();
        match.m_queueEntryId = params.GetQueueEntryID();
    }

    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    IStatusSubDataProvider* subscriptions = access ? access->GetStatusSubDataProvider() : nullptr;
    if (!subscriptions || !subscriptions->RemoveRecords(match))
    {
        m_logger->Log(5, L"Inside CStopPersistentChannelProcessor::Process() : pStatusSubsProvider->RemoveRecords - failed");
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The subscriptions could not be removed");
        return 0;
    }
    response.SetReturnCode(JMF_RC_OK);
    m_logger->Log(5, L"Inside CStopPersistentChannelProcessor::Process() : pStatusSubsProvider->RemoveRecords - success");
    return 0;
}
