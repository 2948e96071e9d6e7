#pragma once

#include "DeviceJobEventInfo.h"
#include "JDFCTask.h"
#include "TableRecords.h"
#include "TicketTaskTexts.h"

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <optional>

namespace JDF
{
class JDFDoc;
class JDFNode;
class KElement;
} // namespace JDF

class CHeldTicket;
class IJDFTicketAccessController;
class IServerMonitor;

// Completes a finished job: writes the final amounts, the job location and
// the operator into its JDF, has the accounting audits written into it and
// stores it, all under one save handle; returns the JDF as stored (uploaded
// to UPLOADURL, else as a ReturnQueueEntry package to JMFRETURL; a failed
// return sets JDFSENDSTATUS -2), and deletes the printer job when the record
// asks for it. A closed JDF the job database refused for a passing reason
// (a lock wait, a read-only server) is not returned: the close is to be
// made again. Leaves status 14.
class CTicketCloseTask : public CJDFCTask
{
public:
    explicit CTicketCloseTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}

    // Keeps a whole copy of the record; the ticket's location choices are
    // read from the ticket the close writes.
    bool Init(IServerMonitor* serverMonitor, CDeviceJobEventInfo* eventInfo,
              IJDFTicketAccessController* accessController);
    void DoTask(ITaskRunningThread* thread) override;

    // The amounts, location and operator alone, under a handle of its own.
    void UpdateJDF(CDeviceJobEventInfo* eventInfo);
    // Once run: whether its return went out (or its row names nowhere to
    // send it), whatever the job database took of it; not when the row
    // could not be read.
    bool ReturnMade() const { return m_bReturnMade; }
    // Once run: whether the job database refused the closed JDF for now,
    // so that nothing was returned and the entry waits to be closed again.
    bool CloseWaits() const { return m_bCloseWaits; }
    // Once run: whether a close given its row found the entry no longer
    // finished with its return due (another close made it meanwhile):
    // nothing was written or returned.
    bool NothingToClose() const { return m_bNothingToClose; }

    // The NodeInfo of a node: its own NodeInfo resource, else the NodeInfo
    // element of its parent element, else the NodeInfo of the root node.
    static JDF::KElement FindNodeInfo(const JDF::JDFNode& node);
    // The node whose Status the return names Completed or Aborted: the
    // DigitalPrinting node, else the root node; null without a root.
    static JDF::JDFNode ReturnedNode(const JDF::JDFDoc& document);

protected:
    // A close that takes the entry's row as its caller read it, rather than
    // reading it again, and closes only while the entry's return is still
    // due: its closed ticket is stored only while the JDF is still the one
    // the row holds and the entry's mark is still 1 to 4; a close that
    // cannot store it reads the row anew, and closes nothing once the
    // return is no longer due.
    CTicketCloseTask(std::wstring queueEntryId, TicketTableRecord row)
        : CJDFCTask(std::move(queueEntryId)), m_givenRow(std::move(row))
    {
    }

    // Returns the row's JDF (its text as stored, parsed in document when
    // given) as the row asks: uploaded to UPLOADURL, else as a package to
    // JMFRETURL; true when it went out or there is nowhere to send it.
    bool ReturnJDF(const TicketTableRecord& row, const JDF::JDFDoc* document = nullptr);
    // What a close of its own writes into the held ticket before the
    // amounts (the row as the task read it); nothing here.
    virtual void PrepareTicket(const JDF::JDFDoc& document, const TicketTableRecord& row);
    // What the close leaves on the printer, after the return: the machine
    // job deleted when the record asks for it.
    virtual void CloseOnPrinter(const TicketTableRecord& row);
    CDeviceJobEventInfo& EventInfo() { return m_EventInfo; }
    IJDFTicketAccessController* AccessController() { return m_pTicketAccessController; }

private:
    // Writes the close into the stored ticket and stores it; true with the
    // stored text in the row and its document in closed.
    bool CloseTicket(TicketTableRecord& row, JDF::JDFDoc& closed);
    // The close written into the held ticket and saved; true when stored,
    // with the stored text in the row.
    bool CloseHeld(CHeldTicket& held, TicketTableRecord& row, JDF::JDFDoc& closed);
    // A close given its row whose ticket was no longer the row's: the row
    // read anew into row, and closed only while it is finished with its
    // return due (else nothing is to close).
    bool CloseRowAsItIsNow(TicketTableRecord& row, JDF::JDFDoc& closed);
    // Amounts, location and operator into the document; false without a
    // DigitalPrinting node.
    bool WriteClose(const JDF::JDFDoc& document, const CDeviceJobEventInfo& info);
    // Runs a write, logging what it throws.
    template <typename Write> void GuardedWrite(Write write);
    void ReadJobLocations(const JDF::JDFNode& root);
    void WriteAmounts(JDF::JDFNode& node, const CDeviceJobEventInfo& info);
    void WriteLocation(JDF::JDFNode& node, const CDeviceJobEventInfo& info);
    void WriteOperator(JDF::JDFNode& node, const CDeviceJobEventInfo& info);
    // The two returns; false (JDFSENDSTATUS -2) when it failed.
    bool SendJDFToURL(const TicketTableRecord& row);
    bool SendJDFWithJMF(const TicketTableRecord& row, const JDF::JDFDoc* document);
    void RecordFailedReturn();
    // Marks the entry's JDFSENDSTATUS; false when the job database did not take it.
    bool MarkReturn(TicketTask::EJDFSendStatus mark);
    // Returns the JDF after the close: a closed ticket with a URL to go to
    // was stored marked -2, so a stop in the middle leaves it to the return
    // retries rather than to a second close; marked 0 once made.
    void ReturnClosed(const TicketTableRecord& row, const JDF::JDFDoc* closed);
    static bool HasReturnURL(const TicketTableRecord& row);

    CDeviceJobEventInfo m_EventInfo;
    std::optional<TicketTableRecord> m_givenRow;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
    IServerMonitor* m_pServerMonitor = nullptr;
    std::map<int32_t, wxString> m_JobLocations;
    bool m_bJobLocation = false;
    bool m_bReturnMade = false;
    bool m_bCloseWaits = false;
    bool m_bNothingToClose = false;
};
