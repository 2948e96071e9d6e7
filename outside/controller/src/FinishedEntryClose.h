#pragma once

#include "TicketCloseTask.h"

// The close of an entry the controller found finished (STATE 7 or 8) with
// its return still due: first its DigitalPrinting node (the root node of a
// ticket without one) gets the Status Completed or Aborted (unless it holds
// one of them), so that the return names the node, and the record takes
// the Good amount that the status change audits wrote on the node's
// Component link; then the close task writes the close into the same
// ticket.
class CFinishedEntryCloseTask : public CTicketCloseTask
{
public:
    // With the row the controller found the entry finished in.
    CFinishedEntryCloseTask(std::wstring queueEntryId, TicketTableRecord row)
        : CTicketCloseTask(std::move(queueEntryId), std::move(row))
    {
    }

    // The record for the entry's row.
    static CDeviceJobEventInfo RecordOf(const TicketTableRecord& row);

protected:
    void PrepareTicket(const JDF::JDFDoc& document, const TicketTableRecord& row) override;
    // The printer ended the job itself: nothing is left to do there.
    void CloseOnPrinter(const TicketTableRecord&) override {}

private:
    void MarkPrintingNode(const JDF::JDFDoc& document, int state);
};
