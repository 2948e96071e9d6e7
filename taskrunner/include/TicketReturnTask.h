#pragma once

#include "TicketCloseTask.h"

// Returns a closed entry's stored JDF once more, the close task's return
// alone: nothing in the JDF, the row or the printer changes. Status 2 when
// the return went out (or the row names nowhere to send it), 15 when it
// failed (JDFSENDSTATUS -2).
class CTicketReturnTask : public CTicketCloseTask
{
public:
    explicit CTicketReturnTask(std::wstring queueEntryId) : CTicketCloseTask(std::move(queueEntryId)) {}
    void DoTask(ITaskRunningThread* thread) override;
};
