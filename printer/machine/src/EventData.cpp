#include "EventData.h"

// The job event interpreter frees the arrays and nulls them before it
// deletes a record; a report that reached no receiver still has them.
EventData::~EventData()
{
    delete[] inkConsumption;
    delete[] inkWastage;
}
