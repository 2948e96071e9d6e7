#pragma once

#include "JDFCTask.h"

namespace JDF
{
class JDFNode;
}
class CJDFSequenceBuilder;
class IJDFTicketAccessController;
class IServerMonitor;

// Runs every configured processing step on a new job's JDF node, in order,
// and stores the node through the ticket access controller; the entry's
// JDF is held for the whole run (a JDF resubmitted meanwhile is not stored
// over). The task writes nothing into the entry's row: its status says how
// it went, 15 when any step refused a content download (-200), else 0; 14
// with no step or no ticket. A step whose fetch the connector's stop ended
// (-300) ends the run with status 16 and stores nothing: the entry stands
// as before.
class CInitJDFProcessingTask : public CJDFCTask
{
public:
    explicit CInitJDFProcessingTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}

    // The monitor is kept but not used.
    bool Init(IServerMonitor* serverMonitor, IJDFTicketAccessController* accessController,
              CJDFSequenceBuilder* sequenceBuilder);
    void DoTask(ITaskRunningThread* thread) override;

private:
    void RunSteps(JDF::JDFNode& node);

    IServerMonitor* m_pServerMonitor = nullptr;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
    CJDFSequenceBuilder* m_pSequenceBuilder = nullptr;
};
