/*
 * Adds and removes runs in the run list of one queue entry's JDF ticket. Init has to succeed
 * first, since it loads the ticket and notes the device that holds the job; until then adding and
 * removing return false. A change is made in the JDF in memory, then written to the database, and
 * last passed to the machine, which is looked up through the hub each time because it may come and
 * go. Exceptions derived from std::exception end in the log and a plain result.
 */
#include "RunlistEditor.h"

#include "DataAccessProvider.h"
#include "JDFUtils.h"
#include "IJDFTicketAccessController.h"
#include "IServerMonitor.h"
#include "IServerMonitorHub.h"
#include "Logger.h"
#include "TableRecords.h"

namespace
{
// Null when there is no hub, no monitor for the device or no machine behind the monitor. The id is
// a copy because GetServerMonitor takes a reference it could change.
std::shared_ptr<IMachine> MachineOf(IServerMonitorHub* hub, std::wstring deviceId)
{
    IServerMonitor* monitor = hub ? hub->GetServerMonitor(deviceId) : nullptr;
    return monitor ? monitor->GetMachine() : nullptr;
}
} // namespace

// The editor comes from new and is not kept here, so its lifetime is up to the caller.
IRunlistEditor* CreateRunlistEditor(IJDFTicketAccessController* accessController, IServerMonitorHub* hub)
{
    return new CRunlistEditor(accessController, hub);
}

CRunlistEditor::CRunlistEditor(IJDFTicketAccessController* accessController, IServerMonitorHub* hub)
    : m_pAccessController(accessController), m_pHub(hub), m_pJDFUtils(std::make_unique<CJDFUtils>()),
      m_pLogger(Logger::Initialise())
{
}

CRunlistEditor::~CRunlistEditor() = default;

// Ready is cleared first, so a failed call also blocks edits to the entry loaded before. It is set
// again only when the ticket, its run list and a hold device are all found.
bool CRunlistEditor::Init(std::wstring& queueEntryId)
{
    m_bReady = false;
    m_queueEntryId = queueEntryId;
    try
    {
        JDF::JDFDoc doc;
        JDF::JDFNode node;
        if (!m_pAccessController || m_pAccessController->GetTicketNode(queueEntryId, doc, node, std::wstring()) != 0)
            return false;
        // The two calls report failure differently: InitFromNode by a negative number, GetRunList
        // by anything but 0.
        if (m_pJDFUtils->InitFromNode(node) < 0 || m_pJDFUtils->GetRunList(m_runList) != 0)
            return false;
        ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
        std::wstring holdDeviceId;
        if (!tickets || !tickets->GetHoldDeviceID(queueEntryId, holdDeviceId) || holdDeviceId.empty())
            return false;
        m_holdDeviceId = holdDeviceId;
        m_bReady = true;
        return true;
    }
    catch (const std::exception&)
    {
    }
    m_pLogger->Log(5, L"%s", L"Runlist is not OK");
    return m_bReady;
}

bool CRunlistEditor::AddRun(std::wstring url)
{
    // With -1 the page count is left unset on the run.
    return m_bReady && AddRunWithURL(url, -1);
}

bool CRunlistEditor::AddRunWithURL(const std::wstring& url, int pages)
{
    if (!m_bReady)
        return false;
    try
    {
        // A single-file run list becomes run "0" first, so its file stays a run.
        GetRuns();
        JDF::JDFRunList run = m_runList.AddRun(url, 0, -1);
        if (pages >= 0)
            run.SetNPage(pages);
        // The id is read back from the new run, so the JDF, the content row and the machine all
        // name the run alike.
        const std::wstring runId = run.GetRun();
        const bool stored = UpdateRunListChangesInDB(url, runId);
        if (stored)
        {
            // No machine is needed for success: once stored, the run counts as added, and a
            // connected machine is told as well.
            if (const std::shared_ptr<IMachine> machine = MachineOf(m_pHub, m_holdDeviceId))
            {
                std::wstring queueEntryId = m_queueEntryId;
                std::wstring fileUrl = url;
                machine->AddRun(queueEntryId, fileUrl, runId);
            }
        }
        return stored && m_bReady;
    }
    catch (const std::exception&)
    {
        m_pLogger->Log(5, L"%s", L"Runlist Addition Failed");
    }
    return false;
}

// Removes the first run with this id; an id that matches none gives false and changes nothing.
bool CRunlistEditor::RemoveRun(std::wstring& runId)
{
    if (!m_bReady)
        return false;
    try
    {
        const JDF::vElement runs = m_runList.GetChildrenWithAttribute(L"RunList", L"Run", {}, runId);
        return !runs.empty() && RemoveRunElement(runs.front(), runId);
    }
    catch (const std::exception&)
    {
        m_pLogger->Log(5, L"%s", L"Exception caught in Runlist Removal Failed");
    }
    return false;
}

bool CRunlistEditor::RemoveAllRuns()
{
    if (!m_bReady)
        return false;
    try
    {
        bool allRemoved = true;
        // The removal stands left of the &&, so one failure does not keep the later runs from
        // being removed. The loop walks the list GetRuns returned, not the tree it deletes from.
        // With no runs the result is true.
        for (const JDF::KElement& run : GetRuns())
            allRemoved = RemoveRunElement(run, run.GetAttribute(L"Run")) && allRemoved;
        return allRemoved;
    }
    catch (const std::exception&)
    {
        m_pLogger->Log(5, L"%s", L"Removing All the runs Failed");
    }
    return false;
}

// False does not mean that nothing changed: without a machine, the run is already gone from the
// JDF and the database. The id comes as its own argument because the element is deleted first.
bool CRunlistEditor::RemoveRunElement(JDF::KElement run, const std::wstring& runId)
{
    run.DeleteNode();
    if (!UpdateRunListChangesInDB())
        return false;
    // The row goes with the run also when no printer is connected, so no
    // later import sends a file the JDF no longer names.
    IContentDataProvider* content = CDataAccessProvider::GetInstance()->GetContentDataProvider();
    const int contentId = content ? content->GetContentId(m_queueEntryId, runId) : -1;
    if (contentId >= 0)
        content->DeleteRecord(contentId);
    const std::shared_ptr<IMachine> machine = MachineOf(m_pHub, m_holdDeviceId);
    if (!machine)
        return false;
    std::wstring queueEntryId = m_queueEntryId;
    std::wstring removedRun = runId;
    machine->RemoveRun(queueEntryId, removedRun);
    return m_bReady;
}

// Returns the runs that name a file; those with an empty URL are left out. It can also change the
// tree: a run list that holds its file directly is turned into one with run "0", which reaches the
// database with the next write.
JDF::vElement CRunlistEditor::GetRuns()
{
    JDF::vElement runs;
    try
    {
        if (m_runList.IsRootResource() && m_runList.GetChildrenWithAttribute(L"RunList", L"Run").empty()
            && (!m_runList.GetElement(L"LayoutElementRef").isNull()
                || !m_runList.GetElement(L"LayoutElement").isNull()))
        {
            m_runList.AddPartition(JDF::JDFResource::PartIDKey_Run, L"0");
            m_runList.Expand();
            m_runList.RemoveChild(L"LayoutElement");
        }
        for (const JDF::KElement& run : m_runList.GetChildrenWithAttribute(L"RunList", L"Run"))
        {
            if (!JDF::JDFRunList(run).GetFileURL().empty())
                runs.push_back(run);
        }
    }
    catch (const std::exception&)
    {
        m_pLogger->Log(5, L"%s", L"Extracting Runs Failed");
    }
    return runs;
}

// Writes the whole ticket document as text, so every change made in memory so far goes along.
bool CRunlistEditor::UpdateRunListChangesInDB()
{
    ITicketDataProvider* tickets = CDataAccessProvider::GetInstance()->GetTicketDataProvider();
    JDF::WString text;
    return tickets && m_pJDFUtils->GetDocument().Write2String(text) && tickets->UpdateJDF(m_queueEntryId, text);
}

bool CRunlistEditor::UpdateRunListChangesInDB(const std::wstring& url, const std::wstring& runId)
{
    IContentDataProvider* content = CDataAccessProvider::GetInstance()->GetContentDataProvider();
    ContentTableRecord record;
    record.m_queueEntryId = m_queueEntryId;
    record.m_cachedFilePath = url;
    record.m_runId = runId;
    // The content row comes first; the JDF is written only once that row is in.
    return content && content->AddRecord(&record) && UpdateRunListChangesInDB();
}
