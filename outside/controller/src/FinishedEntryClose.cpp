/*
 * Prepares the ticket of a finished entry before the inherited close writes into it: the returned
 * node supplies the good amount and gets a final Status where it has none. RecordOf builds the
 * event record for such a close from the entry's row alone. A node that cannot be marked does not
 * stop the close.
 */
#include "FinishedEntryClose.h"

#include "Logger.h"
#include "TableRecords.h"
#include "TicketTaskTexts.h"
#include "jdf/JDF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// An amount rounded to the nearest count an int32_t holds.
int32_t WholeAmount(double amount)
{
    using Limits = std::numeric_limits<int32_t>;
    // Clamped before rounding, because converting a value out of range is undefined: 3000000000
    // becomes 2147483647, and 2.5 rounds to 3.
    return static_cast<int32_t>(std::lround(std::clamp<double>(amount, Limits::min(), Limits::max())));
}
} // namespace

CDeviceJobEventInfo CFinishedEntryCloseTask::RecordOf(const TicketTableRecord& row)
{
    CDeviceJobEventInfo record;
    record.strQueueEntryID = row.m_queueEntryId;
    record.nDeviceJobStatus = row.m_status;
    record.strStatusMsg = row.m_statusMessage;
    record.strJobID = row.m_jobId;
    record.strJobPartID = row.m_jobPartId;
    record.strSenderID = row.m_senderId;
    record.nDeleteMachineJob = 0;
    return record;
}

void CFinishedEntryCloseTask::PrepareTicket(const JDF::JDFDoc& document, const TicketTableRecord& row)
{
    try
    {
        MarkPrintingNode(document, row.m_state);
    }
    catch (...)
    {
        m_pLogger->Log(0, L"CFinishedEntryCloseTask: the DigitalPrinting node of queue entry %s could not be marked",
                       m_QId);
    }
}

void CFinishedEntryCloseTask::MarkPrintingNode(const JDF::JDFDoc& document, int state)
{
    JDF::JDFNode printing = ReturnedNode(document);
    if (printing.isNull())
        return;
    // Where the status change audits write the amount: the node's first
    // ComponentLink.
    const JDF::KElement link = printing.GetResourceLinkPool().GetElement(L"ComponentLink");
    // Without the attribute nGoodAmount keeps the value it had, instead of being set to 0.
    if (!link.isNull() && link.HasAttribute(L"ActualAmount"))
        EventInfo().nGoodAmount = WholeAmount(link.GetRealAttribute(L"ActualAmount"));
    const JDF::JDFElement::EnumStatus status = printing.GetStatus();
    // A final Status already on the node wins over the row's state.
    if (status != JDF::JDFElement::Status_Completed && status != JDF::JDFElement::Status_Aborted)
        printing.SetStatus(state == TicketTask::State_Aborted ? JDF::JDFElement::Status_Aborted
                                                              : JDF::JDFElement::Status_Completed);
}
