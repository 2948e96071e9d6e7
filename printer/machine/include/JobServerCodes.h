#pragma once

// Numbers and units of the printer's job server that several parts of the
// machine adapter read.

// Print statuses of a ticket state event: inactive (finished, completed or
// canceled) and active.
const int PRINT_INACTIVE = 0;
const int PRINT_ACTIVE = 3;

// Device job statuses: canceled, printed.
const int STATUS_CANCELED = 9;
const int STATUS_PRINTED = 11;

// The printer measures lengths in inches, JDF in points.
const double POINTS_PER_INCH = 72.0;
