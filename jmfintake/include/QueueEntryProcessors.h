#pragma once

#include "QueueEntryCommandProcessor.h"

// The five commands on one queue entry; each decides by the entry's STATE
// (0 Unknown, 1 Running, 2 Waiting, 3 Held, 4 Removed, 5 Suspended,
// 6 PendingReturn, 7 Completed, 8 Aborted, -1 unset).

// Waiting becomes Held; an entry in a state it does not know is handed to
// the controller unchanged and unanswered.
class CHoldQueueEntryProcessor : public CQueueEntryCommandProcessor
{
public:
    CHoldQueueEntryProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

protected:
    SQueueEntryVerdict Decide(int state) const override;
    void AnswerAccepted(JDF::JDFResponse& response, const std::wstring& queueEntryID, const TicketTableRecord& row,
                        const SQueueEntryVerdict& verdict) override;
};

// Held becomes Waiting, Suspended Running; the answer shows the STATE read
// back from the row.
class CResumeQueueEntryProcessor : public CQueueEntryCommandProcessor
{
public:
    CResumeQueueEntryProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

protected:
    SQueueEntryVerdict Decide(int state) const override;
    void AnswerAccepted(JDF::JDFResponse& response, const std::wstring& queueEntryID, const TicketTableRecord& row,
                        const SQueueEntryVerdict& verdict) override;
};

// Running becomes Suspended; every answer after the row was read carries
// the entry.
class CSuspendQueueEntryProcessor : public CQueueEntryCommandProcessor
{
public:
    CSuspendQueueEntryProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

protected:
    SQueueEntryVerdict Decide(int state) const override;
};

// Running, Waiting, Held and Suspended become Aborted; every answer after
// the row was read carries the entry.
class CAbortQueueProcessor : public CQueueEntryCommandProcessor
{
public:
    CAbortQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

protected:
    SQueueEntryVerdict Decide(int state) const override;
};

// Waiting, Held, Completed and Aborted entries are answered Removed and
// handed to the controller, which removes them; the row stays as it is.
class CRemoveQueueProcessor : public CQueueEntryCommandProcessor
{
public:
    CRemoveQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

protected:
    SQueueEntryVerdict Decide(int state) const override;
};
