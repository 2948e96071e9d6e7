// Printer events on their way to the event monitor: the wait for a job's
// mapping, the queue entry id from the job map, the device job status from
// the printer-side state, the printer job book and the entry they make up,
// and the receiver that takes the record.

#include "MarloMachine.h"

#include "InkMediaConsumption.h"
#include "JobServerCodes.h"
#include "Logger.h"
#include "QvAdapterManager.h"
#include "StringUtils.h"

#include <iostream>

namespace
{
// Printer states from 16 on are values a newer printer may send.
const int KNOWN_PRINTER_STATES = 16;

// Print statuses of a ticket state event.
const int PRINT_COMPLETE = 4;

// Device job statuses.
const int STATUS_IMPORTED = 3;
const int STATUS_FAILED = 4;
const int STATUS_RUNNING = 6;
const int STATUS_DELETED = 12;

// The end of an entry whose load an earlier run left cut short: the printer
// has only some of its files.
const wchar_t* const LOAD_CUT_SHORT = L"Not every file was imported, the connector stopped while importing them";

void SetStatus(EventData& data, int deviceJobStatus, const wchar_t* jdfStatus)
{
    data.deviceJobStatus = deviceJobStatus;
    data.str_JDFStatus = jdfStatus;
}

// A ticket state event: its print status. Loading, pending, incomplete
// (paused), unknown and inactive carry no job status; the end of printing
// is the printer job book's to judge.
void ConvertTicketState(EventData& data)
{
    switch (data.printStatus)
    {
    case 0:
    case 1:
    case 2:
    case 5:
    case 7:
        break;
    case PRINT_ACTIVE:
        data.deviceJobStatus = STATUS_RUNNING;
        data.imagePrinted = true;
        break;
    case PRINT_COMPLETE:
        SetStatus(data, STATUS_PRINTED, L"Printed");
        break;
    default:
        SetStatus(data, STATUS_FAILED, L"Print Error");
        break;
    }
}

// Job progress: a percentage (3) or an end-of-printing report (4, 5).
void ConvertPrintState(EventData& data)
{
    if (data.printStatus >= 0)
    {
        ConvertTicketState(data);
        return;
    }
    switch (data.jobState)
    {
    case 0:
    case 1:
    case 2:
    case 7:
        break;
    case 3:
        data.deviceJobStatus = STATUS_RUNNING;
        data.imagePrinted = true;
        break;
    case 4:
        SetStatus(data, STATUS_PRINTED, L"Printed");
        break;
    case 5:
        SetStatus(data, STATUS_CANCELED, L"Canceled");
        data.jobCanceled = true;
        break;
    default:
        SetStatus(data, STATUS_FAILED, L"Print Error");
        break;
    }
}

// A job event: an import state, an image, job progress, or a change of a
// job's data.
bool IsJobEvent(const EventData& data)
{
    return data.eventType >= 0 && data.eventType <= 2 ? data.jobState >= 0
                                                      : data.eventType == 3 && data.dataCategory == 0;
}

// An event of the printer itself: a printer state or a change of the
// printer's data other than a job's.
bool IsDeviceEvent(const EventData& data)
{
    return data.jobState < 0 && !(data.eventType == 3 && data.dataCategory == 0);
}

// How the event ends its printer job, if it does.
CPrinterJobBook::EOutcome OutcomeOf(const EventData& data)
{
    switch (data.deviceJobStatus)
    {
    case STATUS_FAILED:
        return CPrinterJobBook::FAILED;
    case STATUS_CANCELED:
        return CPrinterJobBook::CANCELED;
    case STATUS_PRINTED:
        return CPrinterJobBook::PRINTED;
    case STATUS_DELETED:
        return CPrinterJobBook::DELETED;
    default:
        return CPrinterJobBook::NOT_ENDED;
    }
}

// The event no longer carries a status of its own.
void ClearStatus(EventData& data)
{
    data.deviceJobStatus = -1;
    data.str_JDFStatus.clear();
    data.imagePrinted = false;
}
} // namespace

void CMarloMachine::ForwardEventData(EventData* data, bool wait)
{
    if (data == nullptr)
        return;
    std::unique_ptr<EventData> record(data);
    std::shared_lock<std::shared_mutex> intake(m_intakeMutex);
    // The devices were told the connector stopped; a job's event is kept.
    if (m_loggedOut && IsDeviceEvent(*record))
    {
        m_logger->Log(1, L"CMarloMachine: the connector stops, the printer's device event %d is not taken",
                      record->eventType);
        return;
    }
    if (WaitForMapping(record))
        return;
    Forward(std::move(record), wait);
}

bool CMarloMachine::WaitForMapping(std::unique_ptr<EventData>& data)
{
    if (!IsJobEvent(*data))
        return false;
    const auto deviceJobId = static_cast<int16_t>(data->queueUID);
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    auto waiting = m_waitingEvents.find(deviceJobId);
    if (waiting == m_waitingEvents.end())
    {
        if (m_importsUnderWay == 0 || m_jobMap.count(deviceJobId) > 0)
            return false;
        m_logger->Log(5, L"CMarloMachine: events of printer job %d wait for its import to return", deviceJobId);
        waiting = m_waitingEvents.emplace(deviceJobId, SWaitingEvents()).first;
    }
    waiting->second.events.push_back(std::move(data));
    return true;
}

void CMarloMachine::ReleaseWaitingEvents()
{
    std::vector<int16_t> released;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        for (auto& [deviceJobId, waiting] : m_waitingEvents)
        {
            if (waiting.released || (m_importsUnderWay > 0 && m_jobMap.count(deviceJobId) == 0))
                continue;
            waiting.released = true;
            released.push_back(deviceJobId);
        }
    }
    for (int16_t deviceJobId : released)
        ReleaseWaitingEventsOf(deviceJobId);
}

void CMarloMachine::ReleaseWaitingEventsOf(int16_t deviceJobId)
{
    // Events arriving meanwhile join the queue, so the job's order holds.
    for (;;)
    {
        std::unique_ptr<EventData> next;
        {
            std::lock_guard<std::mutex> lock(m_jobMapMutex);
            const auto waiting = m_waitingEvents.find(deviceJobId);
            if (waiting == m_waitingEvents.end())
                return;
            if (waiting->second.events.empty())
            {
                m_waitingEvents.erase(waiting);
                return;
            }
            next = std::move(waiting->second.events.front());
            waiting->second.events.pop_front();
        }
        Forward(std::move(next));
    }
}

void CMarloMachine::Forward(std::unique_ptr<EventData> data, bool wait)
{
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        const auto job = m_jobMap.find(static_cast<int16_t>(data->queueUID));
        if (job != m_jobMap.end())
            data->queueEntryID = job->second.queueEntryId;
    }
    m_logger->Log(5, L"eventData->queueEntryID :=  %ls, Status of Job is %d", data->queueEntryID, data->jobState);

    if (data->eventType > 4)
        return;
    if (IsDeviceEvent(*data))
    {
        ForwardDeviceEvent(std::move(data), wait);
        return;
    }
    std::unique_lock<std::mutex> forwarding(m_forwardMutex);
    ConvertDeviceJobStateToJDFJobState(data.get());
    uint64_t saves = 0;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        m_book->HoldSaves();
        FoldIntoEntryLocked(*data);
        saves = m_book->ReleaseSaves();
    }
    NameReportMedia(*data);
    m_logger->Log(5, L"eventData->str_JDFStatus :=  %ls", data->str_JDFStatus);
    const uint64_t number = m_delivery->Add(saves, std::move(data));
    forwarding.unlock();
    if (wait)
        m_delivery->WaitFor(number);
}

void CMarloMachine::NameReportMedia(EventData& data)
{
    // The end-of-printing consumption report names the media the JDF side
    // knows: its product id when the media map has it.
    if (data.jobState != 4 && data.jobState != 5)
        return;
    bool known;
    {
        std::lock_guard<std::mutex> lock(m_mediaMapMutex);
        known = m_mediaMap.count(StringUtils::wstringFromstring(data.mediaIntegrationId)) > 0;
    }
    data.mediaProductId = !known && data.mediaIntegrationId == "0" ? data.mediaName : data.mediaIntegrationId;
}

void CMarloMachine::FoldIntoEntryLocked(EventData& data)
{
    const auto deviceJobId = static_cast<int16_t>(data.queueUID);
    const CPrinterJobBook::SJob* job = m_book->Find(deviceJobId);
    if (job == nullptr || m_jobMap.count(deviceJobId) == 0)
        return;
    const std::wstring entry = job->entry;

    CPrinterJobBook::EOutcome outcome = OutcomeOf(data);
    if (data.image)
    {
        m_book->AddImage(deviceJobId, *data.image);
        data.copiesPrinted = data.image->copiesPrinted;
        data.timeDuration = data.image->timeDuration;
        data.startTime = data.image->timeStarted.in();
    }
    else if (data.eventType == 2 && data.printStatus == PRINT_ACTIVE)
    {
        m_book->PrintingBegun(deviceJobId);
        // The entry's progress so far, which a restart leaves to the book
        // alone; none before its first percentage.
        if (m_book->EntryPercent(entry) > 0)
            data.percentComplete = m_book->EntryPercent(entry);
    }
    else if (data.eventType == 2 && data.printStatus == PRINT_INACTIVE && m_book->PrintingEnded(deviceJobId))
        outcome = m_book->Find(deviceJobId)->consumption.canceled ? CPrinterJobBook::CANCELED
                                                                   : CPrinterJobBook::PRINTED;

    const bool loading = m_loadingEntries.count(entry) > 0;
    if (outcome != CPrinterJobBook::NOT_ENDED)
    {
        m_book->End(deviceJobId, outcome, data.deviceJobStatus, data.str_JDFStatus);
        if (outcome == CPrinterJobBook::DELETED)
        {
            m_book->MarkDeleted(deviceJobId);
            UnmapJobLocked(deviceJobId);
        }
        if (!loading && m_book->AllEnded(entry))
        {
            MakeEntryEndLocked(entry, data);
            return;
        }
        // The entry goes on with its other printer jobs.
        data.deviceJobStatus = STATUS_RUNNING;
        data.imagePrinted = false;
        data.jobDeleted = false;
        data.jobCanceled = false;
        data.percentComplete = m_book->EntryPercent(entry);
        return;
    }
    if (data.eventType == 2 && data.printStatus < 0 && data.jobState == 3 && data.percentComplete >= 0)
    {
        m_book->SetPercent(deviceJobId, data.percentComplete);
        data.percentComplete = m_book->EntryPercent(entry);
        data.str_JDFStatus = std::to_wstring(data.percentComplete);
    }
    else if (data.eventType == 0 && data.deviceJobStatus == STATUS_IMPORTED)
    {
        // Printing that began goes on: no step back to Imported.
        if (m_book->AnyPrinting(entry))
            ClearStatus(data);
        m_book->MarkImported(deviceJobId);
        if (!loading && m_book->AllImported(entry))
            DeleteRTLFolder(entry);
    }
}

void CMarloMachine::MakeEntryEndLocked(const std::wstring& queueEntryId, EventData& data)
{
    // A load of this run is over before its entry can end: a load mark the
    // end takes is an earlier run's.
    FillEntryEnd(m_book->TakeEntryEnd(queueEntryId), data);
}

void CMarloMachine::FillEntryEnd(const CPrinterJobBook::SEntryEnd& end, EventData& data)
{
    data.receipt = m_endReceipts->For(end.number);
    data.imagePrinted = false;
    data.jobDeleted = false;
    data.jobCanceled = false;
    data.percentComplete = 100;
    // An entry that failed reports what its other printer jobs printed.
    if (end.outcome == CPrinterJobBook::PRINTED || end.outcome == CPrinterJobBook::CANCELED
        || !end.consumption.mediaPrinted.empty())
    {
        delete[] data.inkConsumption;
        delete[] data.inkWastage;
        data.inkConsumption = data.inkWastage = nullptr;
        FillConsumptionReport(end.consumption, data, std::cout);
    }
    switch (end.outcome)
    {
    case CPrinterJobBook::PRINTED:
    case CPrinterJobBook::CANCELED:
        if (end.outcome == CPrinterJobBook::CANCELED)
        {
            SetStatus(data, STATUS_CANCELED, L"Canceled");
            data.jobCanceled = true;
        }
        else
        {
            SetStatus(data, STATUS_PRINTED, L"Printed");
        }
        break;
    case CPrinterJobBook::DELETED:
        if (end.jobs == 1)
        {
            SetStatus(data, STATUS_DELETED, L"Deleted");
            data.jobDeleted = true;
            break;
        }
        // One printer job of several deleted: the entry failed.
        SetStatus(data, STATUS_FAILED, L"Deleted");
        break;
    default:
        data.deviceJobStatus = STATUS_FAILED;
        data.str_JDFStatus = end.statusText;
        break;
    }
    if (end.cutShort)
    {
        m_logger->Log(1, L"CMarloMachine: queue entry %s, whose load an earlier run left cut short, ends with what "
                         L"the printer had of it",
                      end.entry);
        SetStatus(data, STATUS_FAILED, LOAD_CUT_SHORT);
    }
}

void CMarloMachine::HandOnUnconfirmedEnds()
{
    std::vector<CPrinterJobBook::SEntryEnd> ends;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        ends = m_book->UnconfirmedEnds();
    }
    if (!ends.empty())
        m_logger->Log(3, L"CMarloMachine: %d queue entry ends of an earlier run were not known to be applied; they "
                         L"go on again",
                      static_cast<int>(ends.size()));
    for (const CPrinterJobBook::SEntryEnd& end : ends)
    {
        auto data = std::make_unique<EventData>();
        data->eventType = 2;
        data->queueEntryID = end.entry;
        FillEntryEnd(end, *data);
        NameReportMedia(*data);
        m_delivery->Add(0, std::move(data));
    }
}

void CMarloMachine::ConfirmEnd(uint64_t number)
{
    uint64_t saves = 0;
    {
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        m_book->HoldSaves();
        m_book->ConfirmEnd(number);
        saves = m_book->ReleaseSaves();
    }
    m_delivery->Write(saves);
}

void CMarloMachine::ForwardDeviceEvent(std::unique_ptr<EventData> data, bool wait)
{
    if (data->eventType == 4 && static_cast<int>(data->printerState.state) < KNOWN_PRINTER_STATES)
    {
        const auto& texts = data->printerState.statusDetails;
        for (CORBA::ULong i = 0; i < texts.length(); ++i)
            m_logger->Log(5, L"Printer State is :=  %ls", texts[i].in());
        data->deviceId = DeviceId();
        DeliverDeviceEventInOrder(std::move(data), wait);
    }
    else if (data->eventType == 3 && (data->dataCategory == 1 || data->dataCategory == 3 || data->dataCategory == 4))
    {
        // The printer's data changed: the capabilities are read again.
        data->deviceId = DeviceId();
        CQvAdapterManager::GetInstance()->SetDevCapsData();
        DescribeDevice(*data);
        data->hasDevCaps = true;
        DeliverDeviceEventInOrder(std::move(data), wait);
    }
}

void CMarloMachine::DeliverDeviceEventInOrder(std::unique_ptr<EventData> data, bool wait)
{
    // Behind the job events that wait for the book, as they came.
    const uint64_t number = m_delivery->Add(0, std::move(data), true);
    if (wait)
        m_delivery->WaitFor(number);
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
            SetStatus(*data, STATUS_DELETED, L"Deleted");
            data->jobDeleted = true;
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
    case 5:
    case 7:
    case 8:
        // Initialized, pending, file move, compile, processing, file copy:
        // under way.
        break;
    case 12:
    {
        // Imported: a preview job's content is still to come; another
        // job's downloaded print data goes once its entry's last import
        // completed (FoldIntoEntryLocked).
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        const auto job = m_jobMap.find(static_cast<int16_t>(data.queueUID));
        if (job == m_jobMap.end())
            break;
        if (job->second.isPreview)
            SetStatus(data, 5, L"Preview Uploaded");
        else
            SetStatus(data, STATUS_IMPORTED, L"Imported");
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
    UnmapJobLocked(deviceJobId);
    m_book->Remove(deviceJobId);
}

void CMarloMachine::UnmapJobLocked(int16_t deviceJobId)
{
    const auto job = m_jobMap.find(deviceJobId);
    if (job == m_jobMap.end())
        return;
    SaveDataInAdapterFile(deviceJobId, job->second.queueEntryId, true);
    // A job imported as several printer jobs goes with its last id.
    m_jobMap.erase(job);
}

bool CMarloMachine::KnowsPrinterJob(int deviceJobId)
{
    std::lock_guard<std::mutex> lock(m_jobMapMutex);
    return m_book->Find(static_cast<int16_t>(deviceJobId)) != nullptr;
}
