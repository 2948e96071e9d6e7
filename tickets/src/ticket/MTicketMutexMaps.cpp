/*
 * Hands out one mutex per ticket, made on first request, and drops the mutexes of vanished tickets
 * after repeated garbage collection passes; the class's own Mutex guards the maps during both.
 */
#include "MTicket.h"

namespace
{
void LogThrough(const MTICKET_OPTION_SET_LOGGER& logger, unsigned int uLogCode, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void LogThrough(const MTICKET_OPTION_SET_LOGGER& logger, unsigned int uLogCode, const char* format, ...)
{
    if (logger.pfnCVLog == nullptr)
        return;
    va_list args;
    va_start(args, format);
    logger.pfnCVLog(logger.pClass, uLogCode, format, args);
    va_end(args);
}
} // namespace

SysLib::MUTEX_INSTANCE& TICKET_MUTEX_MAPS::GetMutexInstance(TICKET_TYPE ticketType, TICKET_ID ticketID)
{
    if (!TICKET_Valid(ticketType, ticketID))
        throw "TICKET_MUTEX_MAPS::GetMutexInstance !TICKET_Valid";
    SysLib::MUTEX_LOCK lock(Mutex);
    ENTRY& entry = Maps[ticketType][ticketID];
    if (!entry.ptr)
        entry.ptr = std::make_unique<SysLib::MUTEX_INSTANCE>();
    entry.age = 0;
    // The reference outlives the lock: map nodes and the heap object keep their address while
    // other entries come and go.
    return *entry.ptr;
}

void TICKET_MUTEX_MAPS::CollectGarbage(TICKET_TYPE ticketType, const std::set<TICKET_ID>& validIdSet,
                                       unsigned int age)
{
    if (!TICKET_TYPE_Valid(ticketType))
        return;
    SysLib::MUTEX_LOCK lock(Mutex);
    std::map<TICKET_ID, ENTRY>& map = Maps[ticketType];
    for (auto it = map.begin(); it != map.end();)
    {
        ENTRY& entry = it->second;
        // With age 3, an id missing from validIdSet counts 1, 2, 3 and is erased on the third
        // pass; a new request or a pass that lists the id restarts the count.
        if (validIdSet.count(it->first) != 0)
            entry.age = 0;
        else if (++entry.age >= age)
        {
            LogThrough(rLoggerCallback, 3000, "TICKET_MUTEX_MAPS deleting Maps[%d, %d]", ticketType, it->first);
            it = map.erase(it);
            continue;
        }
        ++it;
    }
}

bool TICKET_MUTEX_MAPS::Holds(TICKET_TYPE ticketType, TICKET_ID ticketID) const
{
    return TICKET_TYPE_Valid(ticketType) && Maps[ticketType].count(ticketID) != 0;
}
