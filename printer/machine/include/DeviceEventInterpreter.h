#pragma once

// The printer's device event interpreter: translates the printer state of a
// device event (an EventData) into the JDF device status, condition and
// operation mode, a one-word state and a status message, hands the record
// to the dispatcher as a status change and deletes the event. The printer
// states are those of PrinterStates.h.

#include "IDeviceEventInterpreter.h"

class CMarloMachine;
class Logger;

class CDeviceEventInterpreter : public IDeviceEventInterpreter
{
public:
    CDeviceEventInterpreter();

    // Keeps the printer's machine object (null for any other machine).
    void Init(IMachine* machine) override;
    // There is none: null.
    IEventPreProcessor* GetEventPreProcessor() override;
    // Every event: true.
    bool DoesEventNeedHandling(IDeviceEvent* event) override;
    // The event must be an EventData; it is deleted here. True.
    bool InterpretEvent(IDeviceEvent* event, IDeviceEventDispatcher* dispatcher, CDeviceEventInfo* info) override;

private:
    Logger* m_logger;
    CMarloMachine* m_machine = nullptr;
};
