#pragma once

// A local container whose tickets are all memory tickets, showing tests the
// base's registry and mutex maps.

#include "MTicketLocal.h"

#include <string>

class ContainerProbe : public MTICKET_LOCAL
{
public:
    ContainerProbe() : MTICKET_LOCAL(nullptr, MemoryTypes().c_str()) {}

    // A type list that makes every type a memory type.
    static std::string MemoryTypes() { return std::string(TT_END - 1, ','); }

    // Registry records, zombies included.
    size_t Records() const { return Notifications.size(); }
    bool HoldsMutex(TICKET_TYPE type, TICKET_ID id) const { return MutexMaps.Holds(type, id); }
};
