// Putting work on the printer: jobs, previews and download progress.

#include "MarloMachine.h"

#include "ConfigStore.h"
#include "IJobEventReceiver.h"
#include "JobPropertyText.h"
#include "Logger.h"
#include "QvAdapterManager.h"
#include "StringUtils.h"

#include <filesystem>
#include <iostream>

namespace
{
// The printer defaults every imported file carries, in the job server's
// order.
const std::pair<const char*, double PrinterDefaults::*> FILE_DEFAULTS[] = {
    {"ImageLeft", &PrinterDefaults::leftMargin},
    {"ImageRight", &PrinterDefaults::rightMargin},
    {"ImageTop", &PrinterDefaults::topMargin},
    {"ImageBottom", &PrinterDefaults::bottomMargin},
    {"VerticalDups", &PrinterDefaults::vDups},
    {"VerticalDupSpace", &PrinterDefaults::vSpacing},
    {"HorizontalDups", &PrinterDefaults::hDups},
    {"HorizontalDupSpace", &PrinterDefaults::hSpacing},
    {"CustomCuringLevel", &PrinterDefaults::customCureIntensity},
};

// Whether a queue entry id names a folder of its own inside the download
// folder (no separator, no "." or "..", no NUL).
bool IsFolderName(const std::wstring& name)
{
    // The explicit count of 3 keeps the NUL in the set of forbidden characters; built from the
    // pointer alone, the string would end before it.
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(std::wstring(L"/\\\0", 3)) ==
                                                                   std::wstring::npos;
}
} // namespace

// Encloses LoadBegun between BeginLoad and EndLoad, so that m_loadsUnderWay covers the load. The
// job is deleted whether the load is refused, fails or succeeds: the caller must not touch it
// afterwards.
bool CMarloMachine::LoadJob(IDeviceJob* job, std::wstring& queueEntryId)
{
    if (!BeginLoad())
    {
        m_logger->Log(1, L"CMarloMachine::LoadJob : the connector stops, queue entry %s is not imported",
                      queueEntryId);
        delete job;
        return false;
    }
    const bool loaded = LoadBegun(job, queueEntryId);
    EndLoad();
    return loaded;
}

// The test of m_loggedOut and the count share one hold of the mutex, so a load is either refused
// or already counted when another thread next takes it. A true result must be paired with EndLoad.
bool CMarloMachine::BeginLoad()
{
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    if (m_loggedOut)
        return false;
    ++m_loadsUnderWay;
    return true;
}

bool CMarloMachine::ImportMayStart()
{
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    return !m_loggedOut;
}

void CMarloMachine::EndLoad()
{
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        --m_loadsUnderWay;
    }
    m_loadEnded.notify_all();
}

// Imports the files one after another and treats the entry as a whole: one failure withdraws the
// printer jobs already made. A job without content files imports nothing and returns false.
bool CMarloMachine::LoadBegun(IDeviceJob* job, std::wstring& queueEntryId)
{
    m_logger->Log(5, L"Inside CMarloMachine::LoadJob");
    if (job == nullptr)
        return false;
    // The machine object owns the job from here until the load ends; the
    // job map keeps only what events of its printer jobs need.
    std::unique_ptr<CMarloMachineJob> printerJob(dynamic_cast<CMarloMachineJob*>(job));
    if (!printerJob)
    {
        m_logger->Log(5, L"CMarloMachine::LoadJob : Machine job could not be converted to MarloMachineJob.");
        // The failed cast left printerJob empty, so the job has to be deleted by hand.
        delete job;
        return false;
    }

    // A load an earlier run left cut short is taken back off the printer
    // and made whole again.
    std::vector<int16_t> cutShort;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        m_loadingEntries.insert(queueEntryId);
        // Asked before BeginLoad, because the answer must concern a load of an earlier run, not
        // the one starting now.
        if (m_book->Loading(queueEntryId))
            cutShort = JobsOfEntryLocked(queueEntryId);
        m_book->BeginLoad(queueEntryId);
    }
    if (!cutShort.empty())
    {
        m_logger->Log(1, L"CMarloMachine::LoadJob : the load of queue entry %s was cut short by an earlier run; its %d "
                         L"printer jobs imported then are withdrawn and all its files are imported again",
                      queueEntryId, static_cast<int>(cutShort.size()));
        // Called with m_jobMapMutex free: WithdrawJobs takes it, and one thread must not lock a
        // std::mutex twice.
        WithdrawJobs(cutShort);
    }
    // Each file's import carries the converter's properties and its own.
    const JobProperties converted = printerJob->m_properties;
    std::vector<int16_t> imported;
    bool allImported = printerJob->m_contentFileCount > 0;
    bool stopped = false;
    try
    {
        const PrinterDefaults defaults = GetPrinterDefaults();
        std::string mediaUid = PropertyNumber(defaults.media);
        // A job that names no media product takes the default medium, not
        // one a Resource command added without a product id.
        if (!printerJob->m_mediaProductId.empty())
        {
            std::lock_guard<std::mutex> lock(m_mediaMapMutex);
            const auto media = m_mediaMap.find(printerJob->m_mediaProductId);
            if (media != m_mediaMap.end())
                mediaUid = std::to_string(media->second);
        }
        for (int i = 0; i < printerJob->m_contentFileCount && allImported; ++i)
        {
            if (!ImportMayStart())
            {
                m_logger->Log(3, L"CMarloMachine::LoadJob : the connector stops, the load of queue entry %s stops "
                                 L"before its file %d of %d",
                              queueEntryId, i + 1, printerJob->m_contentFileCount);
                stopped = true;
                allImported = false;
                break;
            }
            const wxFileName& file = printerJob->m_contentFiles[i];
            JobProperties& properties = printerJob->m_properties;
            // Starts each file from the converter's list again. A file that is no preview gets 11
            // more properties (path, medium and nine defaults); without the reset the second file
            // would carry 22, with the first file's path among them.
            properties = converted;
            if (!printerJob->m_isPreview)
                properties.emplace_back("PathToRTL", PropertyPath(file.GetFullPath()));
            properties.emplace_back("MediaUID", mediaUid);
            for (const auto& setting : FILE_DEFAULTS)
                properties.emplace_back(setting.first, PropertyNumber(defaults.*setting.second));

            const int16_t deviceJobId = ImportFile(file, *printerJob, queueEntryId);
            // An exception inside ImportFile arrives here as 0. The remaining files are not tried,
            // since the entry can no longer be imported whole.
            if (deviceJobId <= 0)
            {
                m_logger->Log(5, L"Marlo Job ID not valid");
                allImported = false;
                break;
            }
            imported.push_back(deviceJobId);
            ReleaseWaitingEvents();
        }
    }
    catch (...)
    {
        m_logger->Log(5, L"CMarloMachine::LoadJob : Exception caught while importing job.");
        allImported = false;
    }
    // If the third of three files is refused, imported holds two ids and both are withdrawn; if
    // the first is refused, there is nothing to take back.
    if (!allImported && !imported.empty())
    {
        // Stopped, the entry waits for the printer and the next start
        // imports it whole.
        m_logger->Log(1, L"CMarloMachine::LoadJob : %s queue entry %s; its %d printer jobs already imported are "
                         L"withdrawn",
                      stopped ? L"the connector stopped the load of" : L"the printer refused a file of", queueEntryId,
                      static_cast<int>(imported.size()));
        WithdrawJobs(imported);
    }
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        m_loadingEntries.erase(queueEntryId);
        m_book->EndLoad(queueEntryId);
    }
    // A failed import leaves the loop before the release there, so events held back during it are
    // let go here. This also comes before FinishLoading looks at which printer jobs have ended.
    ReleaseWaitingEvents();
    if (allImported)
        FinishLoading(queueEntryId);
    m_logger->Log(5, L"Exiting CMarloMachine::LoadJob");
    return allImported;
}

int16_t CMarloMachine::ImportFile(const wxFileName& file, CMarloMachineJob& printerJob,
                                  const std::wstring& queueEntryId)
{
    // Events of the new printer job wait until it is mapped.
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        ++m_importsUnderWay;
    }
    int16_t deviceJobId = 0;
    try
    {
        // Runs without m_jobMapMutex, so the job map stays usable during the import;
        // m_importsUnderWay marks that a printer job may exist that is not mapped yet.
        CQvAdapterManager::GetInstance()->ImportJob(file, printerJob, deviceJobId);
    }
    catch (...)
    {
        deviceJobId = 0;
    }
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    // Lowered under the same hold of the mutex that maps the job: no other thread can see the
    // import finished and its printer job still unknown.
    --m_importsUnderWay;
    if (deviceJobId <= 0)
        return deviceJobId;
    // The printer has given out an id that is still mapped. The old job must go first, because
    // emplace would leave its entry in place and the new job would be taken for the old one.
    if (m_jobMap.count(deviceJobId) > 0)
        RemoveJobLocked(deviceJobId);
    m_jobMap.emplace(deviceJobId, SMappedJob{printerJob.m_queueEntryId, printerJob.m_isPreview});
    // Waits for the file thread while m_jobMapMutex is held, so work run on that thread must never
    // take this mutex, or both would wait for ever.
    SaveDataInAdapterFile(deviceJobId, queueEntryId, false);
    m_book->Add(deviceJobId, queueEntryId);
    return deviceJobId;
}

std::vector<int16_t> CMarloMachine::JobsOfEntryLocked(const std::wstring& queueEntryId) const
{
    std::vector<int16_t> jobs;
    for (const auto& job : m_jobMap)
    {
        if (job.second.queueEntryId == queueEntryId)
            jobs.push_back(job.first);
    }
    return jobs;
}

// Takes the jobs out of the map before telling the printer, so that events the withdrawal sets off
// no longer find them there. The percent of -1 is what a failed download reports too. The printer
// is called with the mutex released.
void CMarloMachine::WithdrawJobs(const std::vector<int16_t>& deviceJobIds)
{
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        for (int16_t deviceJobId : deviceJobIds)
            RemoveJobLocked(deviceJobId);
    }
    std::wstring noFile;
    for (int16_t deviceJobId : deviceJobIds)
        CQvAdapterManager::GetInstance()->UpdateJobDownloadProgress(deviceJobId, -1, noFile);
}

void CMarloMachine::FinishLoading(const std::wstring& queueEntryId)
{
    // Taken before m_jobMapMutex and held until the delivery has been waited for; code that needs
    // both mutexes must keep this order.
    std::lock_guard<std::mutex> forwarding(m_forwardMutex);
    std::unique_ptr<EventData> end;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        if (m_book->JobCount(queueEntryId) == 0)
            return;
        if (m_book->AllImported(queueEntryId))
            DeleteRTLFolder(queueEntryId);
        // With two printer jobs of which one still runs, nothing is reported here; the end event
        // is made only when none is left running.
        if (!m_book->AllEnded(queueEntryId))
            return;
        // Every printer job ended before the last import returned.
        end = std::make_unique<EventData>();
        end->eventType = 2;
        end->queueEntryID = queueEntryId;
        MakeEntryEndLocked(queueEntryId, *end);
    }
    NameReportMedia(*end);
    // The book's file was written with the entry's end.
    m_delivery->WaitFor(m_delivery->Add(0, std::move(end)));
}

void CMarloMachine::UpdateDownloadProgressOfJob(std::wstring& queueEntryId, int percent, std::wstring rtlFilePath)
{
    m_logger->Log(5, L"Download Progress Updating %d", percent);
    int deviceJobId = -1;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        const std::vector<int16_t> jobs = JobsOfEntryLocked(queueEntryId);
        // Only one printer job of the entry is told of the progress. Without a mapped job the id
        // stays -1 and the printer is not called, but the event below is still sent.
        if (!jobs.empty())
            deviceJobId = jobs.front();
    }
    if (percent == -1)
    {
        m_logger->Log(5, L"Job Downloading failed for QueueEntryID %s", queueEntryId);
        m_logger->Log(5, L"Job Downloading failed for %d", deviceJobId);
        if (deviceJobId >= 0)
            CQvAdapterManager::GetInstance()->UpdateJobDownloadProgress(deviceJobId, -1, rtlFilePath);
        return;
    }
    if (deviceJobId >= 0)
    {
        CQvAdapterManager::GetInstance()->UpdateJobDownloadProgress(deviceJobId, percent, rtlFilePath);
        if (percent > 99)
            DeleteRTLFolder(queueEntryId);
    }
    // Events go out at multiples of 20 only: 45 leaves a remainder of 5 and returns, 40 is sent as
    // status 5 with "Content Downloading = 40", and 100 is sent as status 3, "Imported".
    if (percent % 20 != 0)
        return;

    auto* data = new EventData;
    if (percent == 100)
    {
        data->deviceJobStatus = 3;
        data->str_JDFStatus = L"Imported";
    }
    else
    {
        data->deviceJobStatus = 5;
        data->str_JDFStatus = L"Content Downloading = " + std::to_wstring(percent);
    }
    data->queueEntryID = queueEntryId;
    m_logger->Log(5, L"data->str_JDFStatus :=  %ls", data->str_JDFStatus);
    // Behind the printer's events forwarded before it.
    m_delivery->WaitFor(m_delivery->Add(0, std::unique_ptr<EventData>(data)));
}

bool CMarloMachine::LoadPreview(const std::wstring& previewPath, std::wstring&)
{
    m_logger->Log(5, L"Inside CMarloMachine::LoadPreview");
    bool staged = false;
    try
    {
        // "/previews/job.1.pdf" becomes "job.1.pdf" and then "job.1". Without a slash rfind gives
        // npos, and npos + 1 wraps to 0, so the whole text is kept; without a dot the name stays
        // uncut.
        std::wstring name = previewPath.substr(previewPath.rfind(L'/') + 1);
        name = name.substr(0, name.rfind(L'.'));
        int16_t deviceJobId = 0;
        staged = CQvAdapterManager::GetInstance()->LoadPreview(StringUtils::stringFromwstring(name), deviceJobId);
    }
    catch (...)
    {
        m_logger->Log(5, L"CMarloMachine::LoadPreview : Unknown exception caught.");
    }
    m_logger->Log(5, L"Exiting CMarloMachine::LoadPreview");
    return staged;
}

int CMarloMachine::DeleteRTLFolder(const std::wstring& queueEntryId)
{
    return RemoveRTLFolder(ConfigStore::GetFileDownloadPath(), queueEntryId);
}

// Returns 0 when the folder is gone, 1 when removal failed and -1 when it was refused. A folder
// that does not exist counts as 0, so a second call for the same entry does no harm.
int CMarloMachine::RemoveRTLFolder(const std::wstring& downloadFolder, const std::wstring& queueEntryId)
{
    // An empty download folder would make the path relative to the working directory, and an empty
    // id or ".." would aim remove_all at the download folder itself or its parent.
    if (downloadFolder.empty() || !IsFolderName(queueEntryId))
    {
        Logger::Initialise()->Log(0, L"CMarloMachine::DeleteRTLFolder : refused to remove the job folder of \"%ls\" "
                                     L"in the download folder \"%ls\"",
                                  queueEntryId, downloadFolder);
        return -1;
    }
    const std::filesystem::path folder = std::filesystem::path(downloadFolder) / queueEntryId;
    std::error_code error;
    // With the error_code argument a file system failure is reported in error instead of being
    // thrown, so it ends up in the status.
    std::filesystem::remove_all(folder, error);
    const int status = error ? 1 : 0;
    std::cout << "Removing RTL Folder : " << folder.string() << " Success : (Zero - true, nonZeero- false) :"
              << status << std::endl;
    return status;
}
