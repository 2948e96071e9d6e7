/*
 * Carries out device events on the handler thread: a status change is merged into the stored
 * device record and signalled, a deletion is signalled and then passed to the server monitor, and
 * an addition goes to the monitor first and then takes the status path. The handlers fill m_device
 * before a signal is made from it, and while its device id is empty no signal is sent.
 */
#include "DeviceEventHandlers.h"

#include "DataAccessProvider.h"
#include "IServerMonitor.h"
#include "IStatusSignalGenerator.h"
#include "Logger.h"

namespace
{
IDeviceDataProvider* DeviceProvider()
{
    return CDataAccessProvider::GetInstance()->GetDeviceDataProvider();
}

// A negative number means that the event does not carry the value: with 3 stored, -1 leaves the 3,
// while 0 replaces it.
void MergeNumber(int32_t value, int32_t& stored)
{
    if (value >= 0)
        stored = value;
}

void MergeText(const std::wstring& value, std::wstring& stored)
{
    if (!value.empty())
        stored = value;
}
} // namespace

CDeviceEventHandler::CDeviceEventHandler(const CDeviceEventInfo& event)
    : m_event(event), m_logger(Logger::Initialise())
{
}

// Reads the stored record into m_device first, so that what the event does not carry keeps its
// stored value when the record is written back. If the read fails, nothing is written.
void CDeviceEventHandler::UpdatTicket()
{
    IDeviceDataProvider* devices = DeviceProvider();
    if (!devices || !devices->GetDeviceRecord(m_event.strDeviceID, &m_device))
        return;
    MergeNumber(m_event.nDeviceCondition, m_device.m_condition);
    MergeNumber(m_event.nDeviceStatus, m_device.m_status);
    MergeNumber(m_event.nDeviceOperationMode, m_device.m_operationMode);
    MergeText(m_event.strDevCaps, m_device.m_capabilities);
    MergeText(m_event.strStatusMsg, m_device.m_statusMessage);
    devices->UpdateDeviceRecord(m_event.strDeviceID, m_device);
    // A known state comes with all of its details (none means none left),
    // its condition and its operation mode.
    if (m_event.nDeviceStatus > 0)
    {
        // Replaces the text even when the event has none: with status 3 and an empty message,
        // MergeText kept the old text and this line clears it. A status of 0 is merged above but
        // does not get here.
        m_device.m_statusMessage = m_event.strStatusMsg;
        devices->UpdateDeviceState(m_event.strDeviceID, m_device);
    }
    // Not stored: only the signal carries it.
    m_device.m_extraDeviceStatus = m_event.strExtraDeviceStatus;
}

int CDeviceEventHandler::Execute(IStatusSignalGenerator* generator)
{
    UpdatTicket();
    if (generator && !m_device.m_deviceId.empty())
        generator->GenerateDeviceStatusSignal(&m_device);
    return 0;
}

void CDeviceEventHandler::LogEntry(const wchar_t* operation) const
{
    m_logger->Log(5, L"Inside %s", operation);
}

void CDeviceEventHandler::LogExit(const wchar_t* operation) const
{
    m_logger->Log(5, L"Exiting %s, DeviceId = %s", operation, m_device.m_deviceId);
}

int CDeviceStatusEventHandler::Execute(IStatusSignalGenerator* generator)
{
    const wchar_t* operation = L"CDeviceStatusChangeEventHandler::Execute";
    LogEntry(operation);
    CDeviceEventHandler::Execute(generator);
    LogExit(operation);
    return 0;
}

int CDeviceDeleteEventHandler::Execute(IStatusSignalGenerator* generator)
{
    const wchar_t* operation = L"CDeviceDeleteEventHandler::Execute";
    LogEntry(operation);
    // Filled from the event instead of the stored record, so the signal does not depend on a
    // database read.
    m_device.m_deviceId = m_event.strDeviceID;
    m_device.m_operationMode = m_event.nDeviceOperationMode;
    m_device.m_condition = m_event.nDeviceCondition;
    // The subscribers hear of the device before it goes.
    if (generator && !m_device.m_deviceId.empty())
        generator->GenerateDeviceStatusSignal(&m_device);
    if (!m_monitor || !m_monitor->DeleteDevice(m_event.strDeviceID))
        m_logger->Log(0, L"Faild to delete device, DeviceId = %s", m_event.strDeviceID);
    LogExit(operation);
    return 0;
}

int CDeviceAddEventHandler::Execute(IStatusSignalGenerator* generator)
{
    const wchar_t* operation = L"CDeviceAddEventHandler::Execute";
    LogEntry(operation);
    if (DeviceProvider() && m_monitor)
    {
        CDevice device(m_event.strDeviceID, -1, L"", L"", L"", -1, L"", L"");
        device.strDevCaps = m_event.strDevCaps;
        // Only a non-empty result leads on to the base Execute, which looks the device up again to
        // merge the event's values and signal them.
        if (!m_monitor->AddDevice(device).empty())
            CDeviceEventHandler::Execute(generator);
    }
    LogExit(operation);
    return 0;
}
