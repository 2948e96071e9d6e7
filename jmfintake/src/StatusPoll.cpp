/*
 * Answers a one-off Status query by running one CStatusSignalMaker per device or per queue entry,
 * all of them writing into the same response. A query that names a QueueEntryID or a JobID goes
 * through NamedEntries, which keeps "could not be read" (no value) apart from "nothing matched"
 * (an empty list), because the two are refused with different return codes. Any other query goes
 * by device. Both paths take their device rows from DeviceRow, which copes with a device whose row
 * cannot be had.
 */
#include "StatusPoll.h"

#include "DataAccessProvider.h"
#include "DeviceList.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "StatusSignalMaker.h"

#include <optional>
#include <vector>

namespace
{
// Without a provider or a readable row the result still carries the device's ID, so the device is
// answered for rather than left out.
DeviceTableRecord DeviceRow(IDeviceDataProvider* devices, const std::wstring& deviceID)
{
    DeviceTableRecord row;
    if (!devices || !devices->GetDeviceRecord(deviceID, &row))
        row.m_deviceId = deviceID;
    return row;
}

// The whole rows of the entries the query names; nothing when the
// database cannot be read.
std::optional<std::vector<TicketTableRecord>> NamedEntries(ITicketDataProvider& tickets,
                                                           const JDF::JDFStatusQuParams& params)
{
    const std::wstring queueEntryID = params.GetQueueEntryID();
    const std::wstring jobID = params.GetJobID();
    const std::wstring jobPartID = params.GetJobPartID();
    std::vector<TicketTableRecord> listed;
    if (!queueEntryID.empty())
    {
        // A named entry needs no listing: a row with nothing but its ID goes through the same read
        // and filter as the listed ones.
        TicketTableRecord row;
        row.m_queueEntryId = queueEntryID;
        listed.push_back(row);
    }
    else if (!tickets.GetJobQueueEntries(jobID, L"", listed))
        return std::nullopt;

    // The list only supplies IDs; each row is then read whole. An entry gone by then is skipped,
    // but a failed read gives up the entire result, so a partial list is not passed off as
    // complete.
    std::vector<TicketTableRecord> rows;
    for (const TicketTableRecord& entry : listed)
    {
        TicketTableRecord row;
        const ERowRead read = tickets.ReadTicketRecord(entry.m_queueEntryId, &row);
        if (read == ERowRead::Failed)
            return std::nullopt;
        if (read == ERowRead::Missing)
            continue;
        // An empty JobID or JobPartID in the query matches everything; one that is set must agree
        // even when a QueueEntryID was given. For job J1 and part P2, of the rows J1/P1 and J1/P2
        // only the second stays.
        if ((!jobID.empty() && row.m_jobId != jobID) || (!jobPartID.empty() && row.m_jobPartId != jobPartID))
            continue;
        rows.push_back(row);
    }
    return rows;
}
} // namespace

void AnswerStatusPoll(JDF::JDFResponse& response, const JDF::JDFMessage& query, const std::wstring& deviceID,
                      Logger* logger)
{
    CDataAccessProvider* access = CDataAccessProvider::GetInstance();
    ITicketDataProvider* tickets = access ? access->GetTicketDataProvider() : nullptr;
    IDeviceDataProvider* devices = access ? access->GetDeviceDataProvider() : nullptr;
    const JDF::JDFStatusQuParams params = query.GetStatusQuParams(0);
    // A JobPartID on its own does not count as naming a job, so such a query gets the device
    // status.
    const bool namesJob = !params.GetQueueEntryID().empty() || !params.GetJobID().empty();
    if (!namesJob)
    {
        // Only the list of all devices can lack a value; the single ID of a device request always
        // gives one, so the refusal below is for the connector's case.
        const std::optional<std::vector<std::wstring>> deviceIDs =
            IsConnectorItself(deviceID) ? ReadAllDeviceIds() : std::vector<std::wstring>{deviceID};
        if (!deviceIDs)
        {
            logger->Log(1, L"Status query: the devices could not be read");
            AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The devices could not be read");
            return;
        }
        for (const std::wstring& id : *deviceIDs)
        {
            CStatusSignalMaker maker(logger);
            maker.Init(DeviceRow(devices, id));
            maker.AnswerStatusQuery(response, query);
        }
        return;
    }

    // A missing ticket provider is answered like a failed read.
    const std::optional<std::vector<TicketTableRecord>> entries =
        tickets ? NamedEntries(*tickets, params) : std::nullopt;
    if (!entries)
    {
        logger->Log(1, L"Status query: the queue entries could not be read");
        AnswerRefusal(response, JMF_RC_GENERAL_ERROR, L"The queue entries could not be read");
        return;
    }
    if (entries->empty())
    {
        AnswerRefusal(response, JMF_RC_QUEUE_ENTRY_NOT_FOUND, L"No queue entry of the job");
        return;
    }
    for (const TicketTableRecord& entry : *entries)
    {
        CStatusSignalMaker maker(logger);
        // The device is the one the entry's row names, not the one the request was sent to. Both
        // Init calls come before the answer is made.
        maker.Init(DeviceRow(devices, entry.m_holdDeviceId));
        maker.Init(entry);
        maker.AnswerStatusQuery(response, query);
    }
}
