// The adapter manager's job operations: import, preview staging and
// download progress.

#include "QvAdapterManager.h"

#include "CorbaManager.h"
#include "JobPropertyText.h"
#include "Logger.h"
#include "MarloMachineJob.h"
#include "QvSequences.h"
#include "StringUtils.h"

#include <iostream>

// Returns a reference the caller must release, which the callers do by holding it in an
// Adapter_var. It can be nil after a failed connection, so they test it before use. The first call
// may also create the manager and wait for its connection.
QvORB::Adapter_ptr CQvAdapterManager::Adapter()
{
    return CCorbaManager::getInstance(GetServiceName())->getQvAdapter();
}

int CQvAdapterManager::WorkspaceId(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_devCapsMutex);
    // Stands as the answer when no workspace has this name.
    int id = 0;
    for (const auto& workspace : m_devCaps.m_workspaces)
    {
        // The loop goes on after a match, and the map is ordered by id, so of several workspaces
        // with one name the highest id wins: with ids 3 and 7 the result is 7.
        if (workspace.second == name)
            id = workspace.first;
    }
    return id;
}

// Sends a job to the job server: completes the job's property list, announces the staging, then
// imports. True means that Import returned; the id it gave is not checked here. On false,
// printerJobId keeps the caller's value.
bool CQvAdapterManager::ImportJob(const wxFileName& file, CMarloMachineJob& job, int16_t& printerJobId)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::ImportJob()");
    bool imported = false;
    try
    {
        QvORB::Adapter_var adapter = Adapter();
        if (CORBA::is_nil(adapter))
        {
            m_logger->Log(5, L"CQvAdapterManager::ImportJob : QvAdapter is NULL.");
        }
        else
        {
            std::cout << "...Setting Job Properties..." << std::endl;
            job.m_properties.emplace_back("Function", "1");
            const std::string workspaceName = StringUtils::stringFromwstring(job.m_workspaceName);
            const int workspaceId = WorkspaceId(workspaceName);
            // An unknown workspace name does not stop the import; the property is then sent as
            // "0".
            job.m_properties.emplace_back("WorkspaceID", std::to_string(workspaceId));
            // Without a job name, the file's name without folder and extension is used, so
            // poster.pdf becomes poster.rtl.
            const std::string jobName = job.m_jobName.empty() ? PropertyPath(file.GetName()) + ".rtl"
                                                              : StringUtils::stringFromwstring(job.m_jobName);
            job.m_properties.emplace_back("JobName", jobName);
            // The sequence is built from the list as it stands now, so Function, WorkspaceID and
            // JobName have to be added before this point to reach the printer.
            job.m_propertySequence =
                *Qv::makeStringPairSequence<QvORB::ModuleBase::StringPairSequence>(job.m_properties);

            // Goes out before Import and carries the same job name and workspace as the
            // properties, so both calls describe one job.
            adapter->StagingBegun(jobName.c_str(), static_cast<CORBA::UShort>(workspaceId), workspaceName.c_str());
            m_logger->Log(5, L"Job iMport started");
            for (CORBA::ULong i = 0; i < job.m_propertySequence.length(); ++i)
                std::cout << job.m_propertySequence[i].name.in() << " : " << job.m_propertySequence[i].value.in()
                          << " ----- ";
            std::cout << std::endl;
            printerJobId = adapter->Import(job.m_propertySequence, job.m_inkCounts);
            m_logger->Log(5, L"Job iMport finished");
            // Set after Import has returned, so an exception from any step above leaves the result
            // false.
            imported = true;
        }
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        // The handlers run from the specific to the general; this one has to stand before
        // CORBA::Exception, which would otherwise catch it.
        m_logger->Log(5, L"CQvAdapterManager::ImportJob : Caught ServiceException.");
    }
    catch (const CORBA::Exception& error)
    {
        m_logger->Log(5, L"CQvAdapterManager::ImportJob : Caught Corba Exception while importing job: %s",
                      error._name());
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::ImportJob : RTL file could not be imported. Caught unknown exception.");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::ImportJob()");
    return imported;
}

// Announces a preview file for a job the printer already has an id for. The id is only read, and
// the result is true only when the adapter gave a non-zero answer.
bool CQvAdapterManager::LoadPreview(const std::string& previewPath, int16_t& printerJobId)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::LoadPreview()");
    bool accepted = false;
    try
    {
        QvORB::Adapter_var adapter = Adapter();
        if (CORBA::is_nil(adapter))
        {
            m_logger->Log(5, L"QvAdapter is NULL.");
        }
        else
        {
            m_logger->Log(5, L"File Name to stagingBegun() : %ls", StringUtils::wstringFromstring(previewPath));
            // The second argument carries the printer job id here, while ImportJob passes a
            // workspace id in the same place.
            accepted =
                adapter->StagingBegun(previewPath.c_str(), static_cast<CORBA::UShort>(printerJobId), "DEFAULT") != 0;
        }
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        m_logger->Log(5, L"CQvAdapterManager::LoadPreview() : Caught ServiceException. ");
    }
    catch (const CORBA::Exception& error)
    {
        m_logger->Log(5, L"CQvAdapterManager::LoadPreview() : Caught Corba Exception: %s", error._name());
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::LoadPreview() : Preview file could not be Logged. Caught unknown "
                         L"exception.");
    }
    m_logger->Log(5, L"Exiting from CQvAdapterManager::LoadPreview()");
    return accepted;
}

void CQvAdapterManager::UpdateJobDownloadProgress(int16_t printerJobId, int32_t percent, const std::wstring& rtlPath)
{
    std::cout << "CQvAdapterManager::UpdateJobDownloadProgress : Update Progress for" << printerJobId << "To"
              << percent << std::endl;
    try
    {
        QvORB::Adapter_var adapter = Adapter();
        if (CORBA::is_nil(adapter))
            return;
        // Whole percents: 99 is still under way, 100 and above count as complete.
        const bool complete = percent > 99;
        const auto jobId = static_cast<CORBA::UShort>(printerJobId);
        if (complete)
        {
            const std::string path = PropertyPath(wxString(rtlPath));
            m_logger->Log(5, L"Path to RTL = %s", path);
            std::cout << "Moving RTL IN Place" << path << std::flush;
            // Comes before the update below, so completion is reported only after the move call
            // has returned. If the move throws, that last update is not sent.
            adapter->MoveRTLInPlace(jobId, path.c_str());
        }
        // Sent for every percentage, with the complete flag telling the last one from the rest.
        adapter->UpdatePercentageRTLDownloaded(jobId, percent, complete);
    }
    catch (...)
    {
    }
}
