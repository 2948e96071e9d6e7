#include "CapabilityQueryProcessors.h"

#include "HandledMessages.h"
#include "Logger.h"

namespace
{
// One MessageService with all five flags written.
void AddMessageService(JDF::JDFResponse& response, const SHandledMessage& handled)
{
    JDF::JDFMessageService element = response.AppendMessageService();
    element.SetAcknowledge(false);
    element.SetCommand(handled.command);
    element.SetPersistent(handled.persistent);
    element.SetQuery(handled.query);
    element.SetSignal(false);
    element.SetType(handled.type);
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
        const bool listCommands = params.GetListCommands();
        const bool listQueries = params.GetListQueries();
        for (const SHandledMessage& handled : HandledMessages())
        {
            if (handled.query ? listQueries : listCommands)
                AddMessageService(response, handled);
        }
        return 0;
    }
    catch (...)
    {
        return 1;
    }
}
