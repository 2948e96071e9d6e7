#pragma once

// A printer job's ink and media consumption, image by image, and the
// end-of-printing report made of it. The job server reports what each
// printed image used; the job as a whole is summed here.
//
// Ink counts come from the job server: every use is clamped to the event's
// ink array (0 to MAX_INK_USAGES), so no event reads or writes past it.

#include "EventData.h"
#include "QvORB.hh"

#include <ostream>
#include <string>

// The JDF colour name of a job-server ink code ("C" Cyan, "w" White2, ...);
// exact and case-sensitive; empty for any other code.
std::string GetJDFColorName(const std::string& inkCode);

// The image's ink count within its ink array.
int ValidInkCount(const QvORB::AdapterEvents::PrintingImageComplete& image);

// Adds one completed image to the job's running consumption. A canceled
// image counts as consumption and as wastage, with its full amounts.
void AddImageToConsumption(InkMediaData& record, const QvORB::AdapterEvents::PrintingImageComplete& image);

// Fills the end-of-printing report from the job's consumption: eventType
// 2, jobState 5 when the last image was canceled (else 4), the
// consumptionReport flag, percentComplete
// 100, the media of the last image, lengths in points (x 72), sums, the
// first start time and the ink totals (both ink arrays allocated with
// inkCount entries, also when that is 0). Writes the "Sending ... to QZ"
// lines to out.
void FillConsumptionReport(const InkMediaData& record, EventData& report, std::ostream& out);
