#pragma once

#include "DeviceJobEventInfo.h"
#include "JDFCTask.h"

#include <wx/string.h>

#include <cstdint>
#include <map>

namespace JDF
{
class JDFDoc;
class JDFNode;
class KElement;
} // namespace JDF

class CHeldTicket;
class IJDFTicketAccessController;
class IServerMonitor;
struct TicketTableRecord;

// Completes a finished job: writes the final amounts, the job location and
// the operator into its JDF and stores it, has the accounting audits
// written, returns the JDF (uploaded to UPLOADURL, else as a
// ReturnQueueEntry package to JMFRETURL; a failed return sets JDFSENDSTATUS
// -2), and deletes the printer job when the record asks for it. Leaves
// status 14.
class CTicketCloseTask : public CJDFCTask
{
public:
    explicit CTicketCloseTask(std::wstring queueEntryId) : CJDFCTask(std::move(queueEntryId)) {}

    // Keeps a whole copy of the record and reads the ticket's location
    // choices.
    bool Init(IServerMonitor* serverMonitor, CDeviceJobEventInfo* eventInfo,
              IJDFTicketAccessController* accessController);
    void DoTask(ITaskRunningThread* thread) override;

    void UpdateJDF(CDeviceJobEventInfo* eventInfo);
    // The two returns; false (JDFSENDSTATUS -2) when it failed.
    bool SendJDFToURL(const std::wstring& uploadUrl);
    bool SendJDFWithJMF(const std::wstring& jmfReturnUrl);

    // The NodeInfo of a node: its own NodeInfo resource, else the NodeInfo
    // element of its parent element, else the NodeInfo of the root node.
    static JDF::KElement FindNodeInfo(const JDF::JDFNode& node);
    // The node whose Status the return names Completed or Aborted: the
    // DigitalPrinting node, else the root node; null without a root.
    static JDF::JDFNode ReturnedNode(const JDF::JDFDoc& document);

protected:
    // Returns the stored JDF as the row asks: uploaded to UPLOADURL, else
    // as a package to JMFRETURL; true when it went out or there is nowhere
    // to send it.
    bool ReturnJDF(const TicketTableRecord& row);
    CDeviceJobEventInfo& EventInfo() { return m_EventInfo; }
    IJDFTicketAccessController* AccessController() { return m_pTicketAccessController; }

private:
    void ReadJobLocations(JDF::JDFNode& root);
    void WriteAmounts(JDF::JDFNode& node, const CDeviceJobEventInfo& info);
    void WriteLocation(JDF::JDFNode& node, const CDeviceJobEventInfo& info);
    void WriteOperator(JDF::JDFNode& node, const CDeviceJobEventInfo& info);
    void StoreTicket(CHeldTicket& held);
    void RecordFailedReturn();
    void CloseOnPrinter(const TicketTableRecord& row);

    CDeviceJobEventInfo m_EventInfo;
    IJDFTicketAccessController* m_pTicketAccessController = nullptr;
    IServerMonitor* m_pServerMonitor = nullptr;
    std::map<int32_t, wxString> m_JobLocations;
    bool m_bJobLocation = false;
};
