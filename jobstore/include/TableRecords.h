#pragma once

// Row records of the job database tables. A field without a value holds its
// default: an empty text, -1 (or what a record says), the zero TimeStamp.

#include "TimeStamp.h"

#include <cstdint>
#include <string>

// What is still due for an entry after the printer's status ended it
// (ENDSTEP); NULL reads as -1 and, like 0, means nothing is.
enum EEndStep
{
    EndStep_None = 0,
    EndStep_Signals = 1, // its audits are in the ticket; its finish and signals are due
    EndStep_Audits = 2   // its audits, then its finish and signals are due
};

// A JDFTICKET row: one queue entry.
struct TicketTableRecord
{
    std::wstring m_previewCachedFilePath;
    std::wstring m_previewRemoteUrl;
    std::wstring m_queueEntryId;
    std::wstring m_jdf;
    std::wstring m_holdDeviceId;
    std::wstring m_jmfReturnUrl;
    std::wstring m_uploadUrl;
    std::wstring m_senderId;
    TimeStamp m_submissionTime;
    TimeStamp m_lastUpdateTime;
    std::wstring m_queueSubmissionParams;
    std::wstring m_statusMessage;
    int32_t m_status = -1; // the printer's job status
    int32_t m_state = -1;  // the queue entry status (0 Unknown ... 8 Aborted)
    std::wstring m_jobId;
    std::wstring m_jobPartId;
    // JDFSENDSTATUS as read: how far the entry's processing and return got
    // (1 while the return is due); written with the record only when set.
    int32_t m_jdfSendStatus = -1;
    // The state before the last change of STATE (PREVSTATE); AddTicket
    // writes it when set, GetTicketRecord reads it.
    int32_t m_prevState = -1;
    // ENDSTEP as read (EEndStep); GetTicketRecord reads it, UpdatePrinterStatus
    // and the audits' save write it.
    int32_t m_endStep = -1;
};

// A DEVICE row: one printer device. Condition and operation mode count as
// set when they are not negative.
struct DeviceTableRecord
{
    int32_t m_serverId = -1;
    std::wstring m_deviceId;
    std::wstring m_capabilities;
    std::wstring m_subscriptionUrl;
    int32_t m_deviceIndex = -1;
    std::wstring m_internalName;
    std::wstring m_displayName;
    int32_t m_status = -1;
    std::wstring m_statusMessage;
    std::wstring m_conditionText;
    int32_t m_condition = -1;
    int32_t m_operationMode = -1;
    TimeStamp m_lastUpdateTime;
    std::wstring m_extraDeviceStatus; // the printer's state as one word; not stored
};

// A device's id, JMF URL (DEVICE.SUBURL) and name (DEVICE.DISPLAYNAME).
struct SDeviceAddress
{
    std::wstring m_deviceId;
    std::wstring m_url;
    std::wstring m_displayName;
};

// A SERVER row: one print server.
struct ServerTableRecord
{
    int32_t m_serverId = -1;
    std::wstring m_computerName;
    std::wstring m_stateMessage;
    int32_t m_state = -1;
    std::wstring m_loginPassword;
    std::wstring m_loginUserName;
    std::wstring m_serialNumber;
    std::wstring m_version;
    int32_t m_serverType = -1;
};

// A CONTENT row: one content file of a queue entry. The page count counts
// as set when it is not 0.
struct ContentTableRecord
{
    int32_t m_contentId = -1;
    std::wstring m_runId;
    std::wstring m_queueEntryId;
    std::wstring m_remoteUrl;
    std::wstring m_cachedFilePath;
    int32_t m_cacheState = -1;
    std::wstring m_displayName;
    int32_t m_pageCount = 0;
    std::wstring m_fileType;
    TimeStamp m_cacheDate;
    TimeStamp m_lastModificationDate;
    std::wstring m_previewRemoteUrl;
    std::wstring m_previewCachedFilePath;
};

// A STATSSUBS row: one JMF status subscription. A device-wide subscription
// has the queue entry id "-1".
struct StatusSubTableRecord
{
    int32_t m_id = -1;
    std::wstring m_referenceId;
    std::wstring m_url;
    std::wstring m_subscription;
    std::wstring m_lastSignal;
    TimeStamp m_lastUpdate;
    std::wstring m_deviceDetailLevel;
    std::wstring m_jobDetailLevel;
    int32_t m_queueInfo = -1;
    int32_t m_employeeInfo = -1;
    std::wstring m_deviceId;
    std::wstring m_queueEntryId;
    std::wstring m_jobId;
    std::wstring m_jobPartId;
    int32_t m_repeatStep = -1;
    int32_t m_repeatTime = -1;
    std::wstring m_response;
    std::wstring m_senderId;
};
