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
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(std::wstring(L"/\\\0", 3)) ==
                                                                   std::wstring::npos;
}
} // namespace

bool CMarloMachine::LoadJob(IDeviceJob* job, std::wstring& queueEntryId)
{
    m_logger->Log(5, L"Inside CMarloMachine::LoadJob");
    if (job == nullptr)
        return false;
    // The machine object owns the job from here: it is deleted unless the
    // job map keeps it under a printer job id.
    std::shared_ptr<CMarloMachineJob> printerJob(dynamic_cast<CMarloMachineJob*>(job));
    if (!printerJob)
    {
        m_logger->Log(5, L"CMarloMachine::LoadJob : Machine job could not be converted to MarloMachineJob.");
        delete job;
        return false;
    }

    // Each file's import carries the converter's properties and its own.
    const JobProperties converted = printerJob->m_properties;
    bool allImported = printerJob->m_contentFileCount > 0;
    try
    {
        const PrinterDefaults defaults = GetPrinterDefaults();
        std::string mediaUid = PropertyNumber(defaults.media);
        {
            std::lock_guard<std::mutex> lock(m_mediaMapMutex);
            const auto media = m_mediaMap.find(printerJob->m_mediaProductId);
            if (media != m_mediaMap.end())
                mediaUid = std::to_string(media->second);
        }
        for (int i = 0; i < printerJob->m_contentFileCount; ++i)
        {
            const wxFileName& file = printerJob->m_contentFiles[i];
            JobProperties& properties = printerJob->m_properties;
            properties = converted;
            if (!printerJob->m_isPreview)
                properties.emplace_back("PathToRTL", PropertyPath(file.GetFullPath()));
            properties.emplace_back("MediaUID", mediaUid);
            for (const auto& setting : FILE_DEFAULTS)
                properties.emplace_back(setting.first, PropertyNumber(defaults.*setting.second));

            int16_t deviceJobId = 0;
            CQvAdapterManager::GetInstance()->ImportJob(file, *printerJob, deviceJobId);
            if (deviceJobId <= 0)
            {
                m_logger->Log(5, L"Marlo Job ID not valid");
                allImported = false;
                continue;
            }
            printerJob->SetDeviceJobId(deviceJobId);
            std::lock_guard<std::mutex> lock(m_jobMapMutex);
            if (m_jobMap.count(deviceJobId) > 0)
                RemoveJobLocked(deviceJobId);
            m_jobMap.emplace(deviceJobId, printerJob);
            SaveDataInAdapterFile(deviceJobId, queueEntryId, false);
            m_JobId_InkMediaData.emplace(deviceJobId, std::make_unique<InkMediaData>());
        }
    }
    catch (...)
    {
        m_logger->Log(5, L"CMarloMachine::LoadJob : Exception caught while importing job.");
        allImported = false;
    }
    m_logger->Log(5, L"Exiting CMarloMachine::LoadJob");
    return allImported;
}

void CMarloMachine::UpdateDownloadProgressOfJob(std::wstring& queueEntryId, int percent, std::wstring rtlFilePath)
{
    m_logger->Log(5, L"Download Progress Updating %d", percent);
    int deviceJobId = -1;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        for (const auto& job : m_jobMap)
        {
            if (job.second->m_queueEntryId == queueEntryId)
            {
                deviceJobId = job.first;
                break;
            }
        }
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
    DeliverJobEvent(data);
}

bool CMarloMachine::LoadPreview(const std::wstring& previewPath, std::wstring&)
{
    m_logger->Log(5, L"Inside CMarloMachine::LoadPreview");
    bool staged = false;
    try
    {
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

int CMarloMachine::RemoveRTLFolder(const std::wstring& downloadFolder, const std::wstring& queueEntryId)
{
    if (downloadFolder.empty() || !IsFolderName(queueEntryId))
    {
        Logger::Initialise()->Log(0, L"CMarloMachine::DeleteRTLFolder : refused to remove the job folder of \"%ls\" "
                                     L"in the download folder \"%ls\"",
                                  queueEntryId, downloadFolder);
        return -1;
    }
    const std::filesystem::path folder = std::filesystem::path(downloadFolder) / queueEntryId;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    const int status = error ? 1 : 0;
    std::cout << "Removing RTL Folder : " << folder.string() << " Success : (Zero - true, nonZeero- false) :"
              << status << std::endl;
    return status;
}
