#pragma once

#include "TableRecords.h"

#include <vector>

namespace JDF
{
class JDFNode;
}

// Puts a job's content rows in the order in which the run list of the
// ticket's DigitalPrinting node names their runs. Rows of runs it does not
// name follow, in the order they had.
void OrderByRunList(const JDF::JDFNode& ticket, std::vector<ContentTableRecord>& rows);
