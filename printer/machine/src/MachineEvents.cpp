// Printer events on their way to the event monitor: the queue entry id from
// the job map, the device job status from the printer-side state, and the
// receiver that takes the record.

#include "MarloMachine.h"

#include "Logger.h"
#include "QvAdapterManager.h"
#include "StringUtils.h"

namespace
{
// Printer states from 16 on are values a newer printer may send.
const int KNOWN_PRINTER_STATES = 16;

void SetStatus(EventData& data, int deviceJobStatus, const wchar_t* jdfStatus)
{
    data.deviceJobStatus = deviceJobStatus;
    data.str_JDFStatus = jdfStatus;
}

// Job progress: the ticket's print status.
void ConvertPrintState(EventData& data)
{
    switch (data.jobState)
    {
    case 0:
    case 1:
    case 2:
    case 7:
        break;
    case 3:
        data.deviceJobStatus = 6;
        data.imagePrinted = true;
        break;
    case 4:
        SetStatus(data, 11, L"Printed");
        break;
    case 5:
        SetStatus(data, 9, L"Canceled");
        data.jobCanceled = true;
        break;
    default:
        SetStatus(data, 4, L"Print Error");
        break;
    }
}
} // namespace

void CMarloMachine::ForwardEventData(EventData* data)
{
    if (data == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        const auto job = m_jobMap.find(static_cast<int16_t>(data->queueUID));
        if (job != m_jobMap.end())
            data->queueEntryID = job->second->m_queueEntryId;
    }
    m_logger->Log(5, L"eventData->queueEntryID :=  %ls, Status of Job is %d", data->queueEntryID, data->jobState);

    // The end-of-printing consumption report names the media the JDF side
    // knows: its product id when the media map has it.
    if (data->jobState == 4 || data->jobState == 5)
    {
        bool known;
        {
            std::lock_guard<std::mutex> lock(m_mediaMapMutex);
            known = m_mediaMap.count(StringUtils::wstringFromstring(data->mediaIntegrationId)) > 0;
        }
        data->mediaProductId = !known && data->mediaIntegrationId == "0" ? data->mediaName : data->mediaIntegrationId;
    }

    if (data->eventType > 4)
    {
        delete data;
        return;
    }
    if (data->jobState < 0 && !(data->eventType == 3 && data->dataCategory == 0))
    {
        ForwardDeviceEvent(data);
        return;
    }
    ConvertDeviceJobStateToJDFJobState(data);
    m_logger->Log(5, L"eventData->str_JDFStatus :=  %ls", data->str_JDFStatus);
    DeliverJobEvent(data);
}

void CMarloMachine::ForwardDeviceEvent(EventData* data)
{
    if (data->eventType == 4 && static_cast<int>(data->printerState.state) < KNOWN_PRINTER_STATES)
    {
        const auto& texts = data->printerState.statusDetails;
        for (CORBA::ULong i = 0; i < texts.length(); ++i)
            m_logger->Log(5, L"Printer State is :=  %ls", texts[i].in());
        data->deviceId = DeviceId();
        DeliverDeviceEvent(data);
    }
    else if (data->eventType == 3 && (data->dataCategory == 1 || data->dataCategory == 3 || data->dataCategory == 4))
    {
        // The printer's data changed: the capabilities are read again.
        data->deviceId = DeviceId();
        CQvAdapterManager::GetInstance()->SetDevCapsData();
        DescribeDevice(*data);
        data->hasDevCaps = true;
        DeliverDeviceEvent(data);
    }
    else
    {
        delete data;
    }
}

void CMarloMachine::ConvertDeviceJobStateToJDFJobState(EventData* data)
{
    switch (data->eventType)
    {
    case 0:
        ConvertImportState(*data);
        break;
    case 1:
        if (data->jobState == 3)
        {
            SetStatus(*data, 6, L"Image Printed");
            data->imagePrinted = true;
        }
        break;
    case 2:
        ConvertPrintState(*data);
        break;
    case 3:
        if (data->dataCategory == 0 && data->dataChangeType == 2)
        {
            SetStatus(*data, 12, L"Deleted");
            data->jobDeleted = true;
            RemoveJob(static_cast<int16_t>(data->queueUID));
        }
        break;
    default:
        break;
    }
}

void CMarloMachine::ConvertImportState(EventData& data)
{
    switch (data.jobState)
    {
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
        break;
    case 12:
    {
        // Imported: a preview job's content is still to come; another
        // job's downloaded print data is no longer needed.
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        const auto job = m_jobMap.find(static_cast<int16_t>(data.queueUID));
        if (job == m_jobMap.end())
            break;
        if (job->second->m_isPreview)
        {
            SetStatus(data, 5, L"Preview Uploaded");
        }
        else
        {
            SetStatus(data, 3, L"Imported");
            DeleteRTLFolder(job->second->m_queueEntryId);
        }
        break;
    }
    case 13:
        SetStatus(data, 4, L"Stop");
        break;
    case 14:
    case 15:
    case 16:
    case 18:
        SetStatus(data, 4, L"Error");
        break;
    default:
        SetStatus(data, 4, L"Import Error");
        break;
    }
}

void CMarloMachine::RemoveJob(int16_t deviceJobId)
{
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    RemoveJobLocked(deviceJobId);
}

void CMarloMachine::RemoveJobLocked(int16_t deviceJobId)
{
    const auto job = m_jobMap.find(deviceJobId);
    if (job != m_jobMap.end())
    {
        SaveDataInAdapterFile(deviceJobId, job->second->m_queueEntryId, true);
        // A job imported as several printer jobs goes with its last id.
        m_jobMap.erase(job);
    }
    m_JobId_InkMediaData.erase(deviceJobId);
}

std::unique_ptr<InkMediaData> CMarloMachine::TakeInkMediaData(int deviceJobId)
{
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    const auto record = m_JobId_InkMediaData.find(static_cast<int16_t>(deviceJobId));
    if (record == m_JobId_InkMediaData.end())
        return nullptr;
    std::unique_ptr<InkMediaData> taken = std::move(record->second);
    record->second = std::make_unique<InkMediaData>();
    return taken;
}
