#pragma once

// What the hosted adapter service (QvAdapterCallback) does with each event
// it receives: the event becomes a printer event record (an image's record
// carries the image, for the job's consumption) and goes to the machine
// object (CMarloMachine::GetInstance, a share held for the call), which
// keeps what the printer told of its jobs and hands the record on to the
// event monitor.
//
// Safe for concurrent calls: a call's record and text are its own. Event
// details go to the trace stream (standard output in the service), one
// call's text in one write.

#include "EventData.h"
#include "QvORB.hh"

#include <iostream>
#include <mutex>

class Logger;

class CAdapterEventHandler
{
public:
    // waitForDelivery: whether a call returns only once its job event left
    // the machine object (see CMarloMachine::ForwardEventData).
    explicit CAdapterEventHandler(std::ostream& trace = std::cout, bool waitForDelivery = true);

    // Tries the seven event kinds in order and runs the step of the first
    // that matches; forwards the record when a step ran and its eventType
    // is below 5, else deletes it. Never throws.
    void HandleSubscription(const CORBA::Any& event);

    // The steps: each writes the event's lines to out and fills data; a null
    // event is logged and leaves data as it was.
    void handleRTLImportEvent(const QvORB::AdapterEvents::RTLImport* event, EventData* data, std::ostream& out);
    void handleImportStateChangedEvent(const QvORB::AdapterEvents::ImportStateChanged* event, EventData* data,
                                       std::ostream& out);
    void handleTicketStateChangedEvent(const QvORB::AdapterEvents::TicketStateChanged* event, EventData* data,
                                       std::ostream& out);
    void handlePrintJobPercentageEvent(const QvORB::AdapterEvents::PrintingJobPercentageChanged* event,
                                       EventData* data, std::ostream& out);
    void handlePrintingImageCompletedEvent(const QvORB::AdapterEvents::PrintingImageComplete* event,
                                           EventData* data, std::ostream& out);
    void handleDataChangedEvent(const QvORB::AdapterEvents::DataChanged* event, EventData* data, std::ostream& out);

private:
    // Runs the step of the event's kind; false when the any holds none.
    bool HandleEvent(const CORBA::Any& event, EventData& data, std::ostream& out);
    void WriteTrace(const std::string& text);

    Logger* m_logger;
    const bool m_waitForDelivery;
    std::mutex m_traceMutex;
    std::ostream& m_trace;
};
