#pragma once

#include "jdf/JDFResource.h"

#include <memory>
#include <string>

class CJDFUtils;
class IJDFTicketAccessController;
class IServerMonitorHub;
class Logger;

// Changes the content files (the RunList) of a stored job: each change is
// written back into the job's JDF and CONTENT rows and told to the
// machine object of the job's hold device. Offered to host programs; the
// connector itself never calls it. One caller at a time.
class IRunlistEditor
{
public:
    virtual bool AddRun(std::wstring url) = 0;
    virtual bool RemoveRun(std::wstring& runId) = 0;
    virtual bool RemoveAllRuns() = 0;
    // Loads the job; the other operations answer false until it succeeded.
    virtual bool Init(std::wstring& queueEntryId) = 0;
    virtual ~IRunlistEditor() = default;
};

class CRunlistEditor : public IRunlistEditor
{
public:
    // Neither is owned.
    CRunlistEditor(IJDFTicketAccessController* accessController, IServerMonitorHub* hub);
    ~CRunlistEditor() override;

    bool AddRun(std::wstring url) override;
    // False, writing nothing, for a run the run list does not have.
    bool RemoveRun(std::wstring& runId) override;
    // Does for every run what RemoveRun does; true when all of it worked.
    bool RemoveAllRuns() override;
    // True once the job's node, run list and HOLDDEVID were found.
    bool Init(std::wstring& queueEntryId) override;

    // pages: the new run's NPage, none when negative.
    bool AddRunWithURL(const std::wstring& url, int pages);
    // The Run partitions that name a file, in document order. A root run
    // list without partitions is first made one Run "0" partition.
    JDF::vElement GetRuns();
    // Stores the job's whole JDF.
    bool UpdateRunListChangesInDB();
    // Adds the run's CONTENT row, then stores the JDF.
    bool UpdateRunListChangesInDB(const std::wstring& url, const std::wstring& runId);

private:
    // Deletes the run from the document and stores it, then deletes its
    // CONTENT row and tells the machine object.
    bool RemoveRunElement(JDF::KElement run, const std::wstring& runId);

    IJDFTicketAccessController* m_pAccessController;
    IServerMonitorHub* m_pHub;
    bool m_bReady = false;
    JDF::JDFRunList m_runList;
    std::wstring m_queueEntryId;
    std::wstring m_holdDeviceId;
    std::unique_ptr<CJDFUtils> m_pJDFUtils; // holds the job's document
    Logger* m_pLogger;
};

// A new editor, which the caller owns.
IRunlistEditor* CreateRunlistEditor(IJDFTicketAccessController* accessController, IServerMonitorHub* hub);
