// Printer device events into the event monitor's device event records.

#include "DeviceEventInterpreter.h"

#include "DeviceEventInfo.h"
#include "EventData.h"
#include "IDeviceEventDispatcher.h"
#include "Logger.h"
#include "MarloMachine.h"
#include "PrinterStates.h"
#include "StringUtils.h"
#include "TicketTaskTexts.h"

#include <memory>

namespace
{
// The UTF-8 bytes DEVICE.STATUSMSG holds.
const size_t STATUS_MESSAGE_BYTES = 65535;
} // namespace

CDeviceEventInterpreter::CDeviceEventInterpreter() : m_logger(Logger::Initialise())
{
}

void CDeviceEventInterpreter::Init(IMachine* machine)
{
    m_machine = MarloMachineOf(machine);
}

IEventPreProcessor* CDeviceEventInterpreter::GetEventPreProcessor()
{
    return nullptr;
}

bool CDeviceEventInterpreter::DoesEventNeedHandling(IDeviceEvent*)
{
    return true;
}

bool CDeviceEventInterpreter::InterpretEvent(IDeviceEvent* deviceEvent, IDeviceEventDispatcher* dispatcher,
                                             CDeviceEventInfo* info)
{
    m_logger->Log(5, L"Inside CDeviceEventInterpreter::InterpretEvent()");
    // The device event is the record's second base: reached by a
    // derived-class cast, deleted on every way out.
    std::unique_ptr<EventData> event(AsEventData(deviceEvent));
    try
    {
        info->strDeviceID = event->deviceId;
        if (event->hasDevCaps)
            info->strDevCaps = event->devCaps;
        // A lost link is no state of the printer's: the last one it told
        // may still be answered by its job server.
        const SPrinterStateInfo& state =
            event->linkLost ? LinkLostStateInfo() : PrinterStateInfo(event->printerState.state);
        info->strExtraDeviceStatus = state.word;
        info->nDeviceStatus = state.deviceStatus;
        info->nDeviceCondition = state.deviceCondition;
        info->nDeviceOperationMode = state.deviceOperationMode;
        if (event->linkLost)
            info->strStatusMsg = std::wstring(L"|") + TicketTask::SERVER_OFFLINE;
        // Whole state texts, as many as the device row holds.
        const auto& texts = event->printerState.statusDetails;
        size_t bytes = 0;
        for (CORBA::ULong text = 0; !event->linkLost && text < texts.length(); ++text)
        {
            const std::wstring detail = L"|" + StringUtils::XMLTextFromUTF8(texts[text].in());
            bytes += StringUtils::UTF8FromUni(detail).size();
            if (bytes > STATUS_MESSAGE_BYTES)
                break;
            info->strStatusMsg += detail;
        }
        dispatcher->OnDeviceEvent(IDeviceEventDispatcher::EVENT_DEVICE_STATUS_CHANGE, info);
    }
    catch (...)
    {
        m_logger->Log(5, L"CDeviceEventInterpreter::InterpretEvent : Exception caught.");
        return false;
    }
    event.reset();
    m_logger->Log(5, L"Exiting CDeviceEventInterpreter::InterpretEvent()");
    return true;
}
