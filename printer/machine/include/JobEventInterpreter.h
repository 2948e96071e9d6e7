#pragma once

// The printer's job event interpreter: copies a printer job event (an
// EventData) into the event monitor's CDeviceJobEventInfo, decides its type
// (image printed: printing progress; job deleted: deleted; else a status
// change), hands both to the dispatcher and deletes the event with its ink
// arrays. Keeps no state between events.

#include "IJobEventInterpreter.h"

class CMarloMachine;
class Logger;

class CJobEventInterpreter : public IJobEventInterpreter
{
public:
    CJobEventInterpreter();

    // Keeps the printer's machine object (null for any other machine).
    void Init(IMachine* machine) override;
    // There is none: null.
    IEventPreProcessor* GetEventPreProcessor() override;
    // Every event: true.
    bool DoesEventNeedHandling(IDeviceJobEvent* event) override;
    // The event must be an EventData; it is deleted here. True.
    bool InterpretEvent(IDeviceJobEvent* event, IJobEventDispatcher* dispatcher, CDeviceJobEventInfo* info) override;
    // Null.
    IDeviceJobEvent* GetMachineJobEvent(IDeviceJob* job, std::wstring& queueEntryId) override;

private:
    Logger* m_logger;
    CMarloMachine* m_machine = nullptr;
};
