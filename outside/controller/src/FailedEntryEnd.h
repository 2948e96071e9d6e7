#pragma once

#include "JDFCTask.h"

class IJDFTicketAccessController;

// Ends an entry whose work failed: Aborted (an entry left by an earlier run
// in the state of its failure gets it now), and its JDF gets a Notification
// of Class Error whose Comment says why (the entry's status message) on the
// node its return names, the DigitalPrinting node or else the root, which
// is Aborted too. The ticket controller's close check then returns it as
// any aborted entry. Leaves status 14, or 15 when the row could not be read
// or set Aborted (the job database did not answer), or when it still says
// the entry waits for the printer and no failure (its failure was not
// written): the entry did not end.
class CFailedEntryEndTask : public CJDFCTask
{
public:
    CFailedEntryEndTask(std::wstring queueEntryId, IJDFTicketAccessController* accessController)
        : CJDFCTask(std::move(queueEntryId)), m_pAccessController(accessController)
    {
    }
    void DoTask(ITaskRunningThread* thread) override;

private:
    // Adds the Notification; false when the JDF could not be stored.
    bool NoteReason(const std::wstring& reason);

    IJDFTicketAccessController* m_pAccessController;
};
