/*
 * Keeps the one table of message types and the families each is handled in. The gate in front of
 * the processors checks messages against it and the KnownMessages answer is written from it, in
 * this order, so what is announced and what is accepted stay the same.
 */
#include "HandledMessages.h"

const std::vector<SHandledMessage>& HandledMessages()
{
    static const std::vector<SHandledMessage> handled = {
        {L"SubmitQueueEntry", true, false, false},
        {L"AbortQueueEntry", true, false, false},
        {L"RemoveQueueEntry", true, false, false},
        {L"ResubmitQueueEntry", true, false, false},
        {L"HoldQueueEntry", true, false, false},
        {L"ResumeQueueEntry", true, false, false},
        {L"SuspendQueueEntry", true, false, false},
        {L"HoldQueue", true, false, false},
        {L"ResumeQueue", true, false, false},
        {L"Resource", true, false, false},
        {L"StopPersistentChannel", true, false, false},
        {L"KnownDevices", false, true, false},
        {L"KnownMessages", true, true, false},
        {L"QueueStatus", true, true, false},
        {L"Status", false, true, true},
        {L"SubmissionMethods", false, true, false},
    };
    return handled;
}

bool IsHandledMessage(const JDF::JDFMessage& message)
{
    const JDF::JDFMessage::EnumFamily family = message.GetFamily();
    const JDF::WString type = message.GetType();
    for (const SHandledMessage& handled : HandledMessages())
    {
        if (type != handled.type)
            continue;
        // The first row of the type decides. A Resource command passes and a Resource query does
        // not; a signal of any type is neither family and gives false.
        return (family == JDF::JDFMessage::Family_Command && handled.command) ||
               (family == JDF::JDFMessage::Family_Query && handled.query);
    }
    return false;
}
