/*
 * Turns the type name of a JMF message into the enum value by which its command processor is
 * chosen. The names stand in one table, searched from the top, and a name that is not in it gives
 * JMF_UNKNOWN_COMMAND.
 */
#include "JMFInterpreter.h"

namespace
{
struct SCommandTypeName
{
    const wchar_t* type;
    JMF_Command_Type value;
};

const SCommandTypeName COMMAND_TYPES[] = {
    {L"SubmitQueueEntry", JMF_SUBMIT_QUEUE_ENTRY},
    {L"ResubmitQueueEntry", JMF_RESUBMIT_QUEUE_ENTRY},
    {L"AbortQueueEntry", JMF_ABORT_QUEUE_ENTRY},
    {L"HoldQueueEntry", JMF_HOLD_QUEUE_ENTRY},
    {L"RemoveQueueEntry", JMF_REMOVE_QUEUE_ENTRY},
    {L"ResumeQueueEntry", JMF_RESUME_QUEUE_ENTRY},
    {L"ReturnQueueEntry", JMF_RETURN_QUEUE_ENTRY},
    {L"HoldQueue", JMF_HOLD_QUEUE},
    {L"ResumeQueue", JMF_RESUME_QUEUE},
    {L"KnownDevices", JMF_KNOWN_DEVICES},
    {L"KnownMessages", JMF_KNOWN_MESSAGES},
    {L"QueueStatus", JMF_QUEUE_STATUS},
    {L"Status", JMF_STATUS},
    {L"SubmissionMethods", JMF_SUBMISSION_METHODS},
    {L"StopPersistentChannel", JMF_STOP_PERSISTENT_CHANNEL},
    {L"SuspendQueueEntry", JMF_SUSPEND_QUEUE_ENTRY},
    {L"Resource", JMF_RESOURCE},
};
} // namespace

JMF_Command_Type CJMFInterpreter::GetJMFCommandType(JDF::WString type)
{
    for (const SCommandTypeName& known : COMMAND_TYPES)
    {
        // Whole names are compared, so "HoldQueue" does not match "HoldQueueEntry" and the order
        // of the rows is free.
        if (type == known.type)
            return known.value;
    }
    return JMF_UNKNOWN_COMMAND;
}
