/*
 * Turns an incoming JMF request into what is needed to serve it. The request path is reduced to a
 * device id and checked against the known devices, and a message type is mapped to a newly made
 * processor that answers it. The processors get the ticket controller and the queue controller
 * this object was built with, as far as their command needs them. A plain page request is answered
 * from the device addresses and the version instead, without a processor.
 */
#include "JMFIntake.h"

#include "CapabilityQueryProcessors.h"
#include "ConfigStore.h"
#include "ConnectorVersion.h"
#include "DeviceList.h"
#include "DevicePage.h"
#include "DeviceQueueProcessors.h"
#include "GetQueueStatusProcessor.h"
#include "HandledFamilyGate.h"
#include "KnownDevicesProcessor.h"
#include "NotImplementedProcessor.h"
#include "QueueEntryProcessors.h"
#include "RequestPath.h"
#include "ResourceCommandProcessor.h"
#include "ResubmitQueueProcessor.h"
#include "StatusSubscriptionProcessor.h"
#include "StopPersistentChannelProcessor.h"
#include "StringUtils.h"
#include "SubmitQueueProcessor.h"

CJMFIntake::CJMFIntake(IJDFTicketController* ticketController, CTimedStatusSignalSender*,
                       CQueueController* queueController)
    : m_ticketController(ticketController), m_queueController(queueController)
{
}

// deviceID is written only once the path has yielded a device part; on a refusal before that it
// keeps the caller's value. A path with an empty device part is accepted without a look at the
// device list, and deviceID is then empty.
int CJMFIntake::ProcessURIHeader(std::string path, std::string pathCopy, std::wstring& deviceID)
{
    const std::optional<std::string> devicePart =
        DevicePartOfRequestPath(DecodeRequestPathSpaces(path), DecodeRequestPathSpaces(pathCopy));
    if (!devicePart)
        return PATH_REFUSED;

    deviceID = StringUtils::UniFromUTF8(*devicePart);
    if (deviceID.empty())
        return PATH_ACCEPTED;
    // No value means the devices could not be read. That has its own result, so that a caller can
    // tell a failed read from a device that does not exist.
    const std::optional<bool> known = IsKnownDevice(deviceID);
    if (!known)
        return PATH_DEVICES_UNREADABLE;
    return *known ? PATH_ACCEPTED : PATH_REFUSED;
}

// The result is never null: a type without a processor gets the one that answers "not
// implemented". Each call makes a new object and no pointer to it is kept here.
IJMFCommandProcessor* CJMFIntake::GetJMFCommandProcessor(JMF_Command_Type type)
{
    IJMFCommandProcessor* processor = MakeTypeProcessor(type);
    if (!processor)
        return new CNotImplementedProcessor();
    // The type alone does not tell whether the message came as a Query or a Command, so the
    // processor is reached only through the gate.
    return new CHandledFamilyGate(processor);
}

IJMFCommandProcessor* CJMFIntake::MakeTypeProcessor(JMF_Command_Type type)
{
    switch (type)
    {
    case JMF_SUBMIT_QUEUE_ENTRY:
        return new CSubmitQueueProcessor(m_ticketController, m_queueController);
    case JMF_RESUBMIT_QUEUE_ENTRY:
        return new CResubmitQueueProcessor(m_ticketController, m_queueController);
    case JMF_ABORT_QUEUE_ENTRY:
        return new CAbortQueueProcessor(m_ticketController, m_queueController);
    case JMF_HOLD_QUEUE_ENTRY:
        return new CHoldQueueEntryProcessor(m_ticketController, m_queueController);
    case JMF_REMOVE_QUEUE_ENTRY:
        return new CRemoveQueueProcessor(m_ticketController, m_queueController);
    case JMF_RESUME_QUEUE_ENTRY:
        return new CResumeQueueEntryProcessor(m_ticketController, m_queueController);
    case JMF_HOLD_QUEUE:
        return new CHoldQueueProcessor(m_ticketController, m_queueController);
    case JMF_RESUME_QUEUE:
        return new CResumeQueueProcessor(m_ticketController, m_queueController);
    case JMF_RESOURCE:
        return new CResourceCommandProcessor(m_ticketController);
    case JMF_SUSPEND_QUEUE_ENTRY:
        return new CSuspendQueueEntryProcessor(m_ticketController, m_queueController);
    case JMF_KNOWN_DEVICES:
        return new CKnownDevicesProcessor();
    case JMF_KNOWN_MESSAGES:
        return new CKnownMessagesProcessor();
    case JMF_QUEUE_STATUS:
        return new CGetQueueStatusProcessor(m_queueController);
    case JMF_STATUS:
        return new CStatusSubscriptionProcessor();
    case JMF_SUBMISSION_METHODS:
        return new CSubmissionMethodsProcessor();
    case JMF_STOP_PERSISTENT_CHANNEL:
        return new CStopPersistentChannelProcessor();
    // These types are listed although they have no processor: they leave the switch and end as
    // null, which the caller turns into the "not implemented" answer. With no default label, a
    // compiler can warn when a new enumerator is missing here.
    case JMF_RETURN_QUEUE_ENTRY:
    case JMF_UNKNOWN_COMMAND:
        break;
    }
    return nullptr;
}

int CJMFIntake::GetGenericWebPage(std::string& page)
{
    std::vector<SDevicePageLine> lines;
    for (const SDeviceAddress& device : ReadDeviceAddresses())
        lines.push_back({StringUtils::UTF8FromUni(device.m_deviceId), StringUtils::UTF8FromUni(device.m_url)});
    // The version from the settings goes first; the built-in one is shown only when the settings
    // give none.
    std::wstring version = ConfigStore::GetIntegrationVersionMax();
    if (version.empty())
        version = CONNECTOR_VERSION;
    page = BuildDevicePage(StringUtils::UTF8FromUni(version), lines);
    return 0;
}
