#pragma once

// The events a printer job sends in each scenario of the simulated
// printer, in order: first those of its import, then those of its
// printing.

#include "QvJobServerControl.hh"

#include <string>
#include <vector>

struct SPrinterEvent
{
    CORBA::Any event;
    CORBA::ULong type;
};
using PrinterEvents = std::vector<SPrinterEvent>;

// The import's events: import complete (stage 12), or for a failed import
// pending (stage 3, status 0), processing (stage 7) and failed (stage 18).
PrinterEvents ImportEvents(QvJobServerDouble::PrintScenario kind, CORBA::Short jobId);

// What the printer sends while it prints the job (nothing for a failed
// import). Images are one copy of 20 inches on 54-inch media of the given
// type, with four inks, started at started and lasting seconds.
PrinterEvents PrintingEvents(QvJobServerDouble::PrintScenario kind, CORBA::Short jobId, const std::string& jobName,
                             const std::string& mediaType, const std::string& started, double seconds);
