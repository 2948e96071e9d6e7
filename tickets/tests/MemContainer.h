/*
 * The static callbacks get the container as a handle, turn it back into the object with Self and
 * work through the base's primitives. Create builds a ticket on first use and only counts it on
 * later calls; the delete operation counts down and removes the ticket when nothing retains it.
 * Operation notifies receivers after a change has succeeded, while Set and SetMulti leave
 * everything to the ticket's own table.
 */
#pragma once

// A container of memory tickets for tests of the container base: its table
// creates, opens, deletes and retains tickets through the base's
// primitives, forwards value changes to the tickets and offers the base's
// notification slots.

#include "MTicket.h"
#include "ticket/STicket.h"

class MemContainer : public MTICKET
{
public:
    // The arguments fill the table by position, so their order must follow the MTICKET_ACCESS
    // constructor. Slots that this container does not serve stay null.
    MemContainer()
        : Interface(this, false, nullptr, nullptr, nullptr, &Walk, &Set, &SetMulti, nullptr, &Operation, nullptr,
                    &MTICKET::SetNotification, &MTICKET::EnDisNotification, nullptr, nullptr, &MTICKET::CreateTicket,
                    &MTICKET::CreateNextTicket, &MTICKET::SetNotification, nullptr, &MTICKET::QueueAfterNotification,
                    &MTICKET::EnableDefaultNotification)
    {
    }

    HMTICKET_ACCESS GetInterface() override { return &Interface; }
    // Registry records, zombies included.
    size_t Records() const { return Notifications.size(); }
    bool HoldsMutex(TICKET_TYPE type, TICKET_ID id) const { return MutexMaps.Holds(type, id); }

private:
    // The cast is unchecked, so the handle must point to a MemContainer.
    static MemContainer& Self(HMTICKET h) { return *static_cast<MemContainer*>(h); }

    static bool Walk(HMTICKET h, PFN_MWALKACTION action, void* context, TICKET_TYPE type)
    {
        return type == TT_ALL ? Self(h).WalkTickets(action, context) : Self(h).WalkTickets(action, context, type);
    }
    static bool Set(HMTICKET h, TICKET_TYPE type, TICKET_ID id, KEY key, PARAM_TYPE paramType, const void* value,
                    int pos)
    {
        HSTICKET_ACCESS t = Self(h).OpenTicket(type, id);
        return t != nullptr && t->pfnSSetParameter(t->hSTicket, key, paramType, value, pos);
    }
    static bool SetMulti(HMTICKET h, TICKET_TYPE type, TICKET_ID id, SETMULTIPAR* table)
    {
        HSTICKET_ACCESS t = Self(h).OpenTicket(type, id);
        return t != nullptr && t->pfnSSetMultiPar(t->hSTicket, table);
    }
    // The type behind option depends on op: a key table for create, a TICKET_ID to fill for
    // create-next, an HSTICKET_ACCESS to fill for open, an int for retain and an unsigned int for
    // garbage collection. Delete does not read it here, create may get null, and the others need a
    // valid pointer.
    static bool Operation(HMTICKET h, TICKET_TYPE type, TICKET_ID id, TICKET_OP op, void* option)
    {
        MemContainer& c = Self(h);
        bool ok = false;
        switch (op.GetInt())
        {
        case MTICKET_OP_CREATE:
            ok = c.Create(type, id, static_cast<const KEY*>(option));
            break;
        case MTICKET_OP_CREATE_NEXT:
        {
            // The lock handed back through this reference belongs to this code and is released
            // before Create runs. The new id travels to the receivers in option, since id keeps
            // the caller's value.
            SysLib::MUTEX_LOCK* lock = nullptr;
            TICKET_ID& next = *static_cast<TICKET_ID*>(option);
            next = TICKET_TYPE_Valid(type) ? c.DoCreateNextTicket(type, lock) : TI_NONE;
            delete lock;
            ok = next != TI_NONE && c.Create(type, next, nullptr);
            break;
        }
        case MTICKET_OP_OPEN:
            *static_cast<HSTICKET_ACCESS*>(option) = c.OpenTicket(type, id);
            ok = *static_cast<HSTICKET_ACCESS*>(option) != nullptr;
            break;
        case MTICKET_OP_DELETE:
        {
            TICKET_ENTRY* entry = c.DoOpenTicket(type, id);
            // With a counter of 2, the first delete leaves 1 and returns false without notifying;
            // the second reaches 0 and removes the ticket.
            if (entry == nullptr || --entry->RetainCounter > 0)
                return false;
            c.DoDeleteTicket(type, id);
            ok = true;
            break;
        }
        case MTICKET_OP_RETAIN:
            ok = c.RetainCounterOperation(type, id, *static_cast<int*>(option));
            break;
        case MTICKET_OP_COLLECT_GARBAGE:
            ok = type == TT_ALL ? c.CollectMutexMapGarbage(*static_cast<unsigned int*>(option))
                                : c.CollectMutexMapGarbage(type, *static_cast<unsigned int*>(option));
            break;
        default:
            return false;
        }
        if (ok)
            c.NotifyOperation(type, id, op, option);
        return ok;
    }

    bool Create(TICKET_TYPE type, TICKET_ID id, const KEY* keys)
    {
        if (!TICKET_Valid(type, id))
            return false;
        TICKET_ENTRY& entry = DoCreateTicket(type, id);
        // A filled access pointer means that the ticket already exists, so creating it again only
        // adds a retain and sends no create notification.
        if (entry.hSTicketAccess != nullptr)
        {
            ++entry.RetainCounter;
            return true;
        }
        entry.hSTicketAccess =
            STICKET::CCreate(nullptr, STICKET_WHOAMI(this, type, id, nullptr, &GetMutexInstance(type, id)));
        NotifyCreateTicket(type, id, entry.hSTicketAccess, keys);
        return entry.hSTicketAccess != nullptr;
    }

    MTICKET_ACCESS Interface;
};
