#include "CapabilityQueryProcessors.h"

#include "Logger.h"

namespace
{
struct SMessageService
{
    const wchar_t* type;
    bool command;
    bool query;
};

// In the order they are listed.
const SMessageService LISTED_COMMANDS[] = {
    {L"SubmitQueueEntry", true, false},
    {L"AbortQueueEntry", true, false},
    {L"RemoveQueueEntry", true, false},
};
const SMessageService LISTED_QUERIES[] = {
    {L"KnownDevices", false, true},
    {L"KnownMessages", true, true},
    {L"QueueStatus", true, true},
};

// One MessageService per entry, with all five flags written.
void AddMessageServices(JDF::JDFResponse& response, const SMessageService (&services)[3])
{
    for (const SMessageService& service : services)
    {
        JDF::JDFMessageService element = response.AppendMessageService();
        element.SetAcknowledge(false);
        element.SetCommand(service.command);
        element.SetPersistent(false);
        element.SetQuery(service.query);
        element.SetSignal(false);
        element.SetType(service.type);
    }
}
} // namespace

int CSubmissionMethodsProcessor::Process(JDF::JDFResponse& response, bool)
{
    try
    {
        JDF::JDFSubmissionMethods methods = response.AppendSubmissionMethods();
        methods.SetFile(true);
        methods.SetHttpGet(true);
        methods.SetMIME(true);
        methods.SetPackaging(JDF::JDFSubmissionMethods::Packaging_MIME);
        methods.SetURLSchemes({L"file", L"ftp", L"http"});
        return 0;
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"Failed in CSubmissionMethodsProcessor::Process");
        return 1;
    }
}

int CKnownMessagesProcessor::Process(JDF::JDFResponse& response, bool)
{
    try
    {
        const JDF::JDFKnownMsgQuParams params = m_message.GetKnownMsgQuParams(0);
        if (params.GetListCommands())
            AddMessageServices(response, LISTED_COMMANDS);
        if (params.GetListQueries())
            AddMessageServices(response, LISTED_QUERIES);
        return 0;
    }
    catch (...)
    {
        return 1;
    }
}
