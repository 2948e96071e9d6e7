#pragma once

#include "DefaultJMFCommandProcessor.h"

class IJDFTicketController;

// Answers the Resource command: a device-level command (its first
// ResourceCmdParams names neither a QueueEntryID nor a JobID) is handed to
// the ticket controller once, as the whole Command element's XML text. A
// command for a queue entry or a job is not carried out and is answered
// ReturnCode 5 (not implemented); one without ResourceCmdParams ReturnCode
// 7 (insufficient parameters); one for a resource other than Media 5, and
// one whose UpdateMethod is none of Complete (the default), Incremental and
// Remove 6 (unknown parameter).
class CResourceCommandProcessor : public CRequestProcessor
{
public:
    explicit CResourceCommandProcessor(IJDFTicketController* ticketController);

    // 0 once decided; 1 after an exception.
    int Process(JDF::JDFResponse& response, bool isMime) override;

private:
    IJDFTicketController* m_ticketController;
};
