/*
 * Turns a container's table into three classes for reading, changing and administering, each
 * derived from the one before. A call takes one of two paths. Plain ones go straight to a slot
 * with hMTicket, type and id. Typed ones go through At, which builds a MTICKET_TICKET_VIEW; the
 * single-ticket wrapper then does the conversion work on the view's table, and the view's static
 * functions send its slot calls back to the container. Options of operations travel as the address
 * of a local or a parameter, which the slot may overwrite with its answer. Slots for creating,
 * connecting and the notification interface may be null and are tested first.
 */
#pragma once

// The typed access to the tickets of a multi-ticket container: wrappers over
// a container's table in which a ticket is addressed by (type, id). Every
// member with a single-ticket namesake takes type and id first and behaves
// as that namesake, calling the container's slot of the same name for the
// ticket; the others reach the container's own operations. As with the
// single-ticket wrappers, a wrapper is the table itself:
// static_cast<const MTICKET_ADMIN*>(container).

#include "ticket/ContainerTables.h"
#include "ticket/TicketAccessApi.h"

#include <string>
#include <vector>

// The library's entry table for containers: pfnCreateLocal, pfnCreateClient
// and pfnDestroy.
extern const HMTICKET_INSTANCE hMTicketInstance;

// A ticket of a container, identified by type then id.
struct TICKET_TYPE_ID
{
    TICKET_TYPE ticketType;
    TICKET_ID ticketID;

    TICKET_TYPE_ID(TICKET_TYPE type, TICKET_ID id) : ticketType(type), ticketID(id) {}
    // Type decides and id only breaks a tie: (1, 9) comes before (2, 0), and (2, 0) before (2, 5).
    // Two equal pairs are not less either way round, as ordered containers require, and the
    // tickets of one type end up side by side.
    bool operator<(const TICKET_TYPE_ID& other) const
    {
        return ticketType != other.ticketType ? ticketType < other.ticketType : ticketID < other.ticketID;
    }
};

// One ticket of a container seen through a single-ticket table: each slot
// calls the container's slot of the same name for (type, id), once. Lives
// for one call of a wrapper.
class MTICKET_TICKET_VIEW
{
public:
    // Keeps a reference to the container's table, not a copy, so that table has to outlive the
    // view.
    MTICKET_TICKET_VIEW(const MTICKET_ACCESS& container, TICKET_TYPE ticketType, TICKET_ID ticketID);
    // A copy would carry a table whose handle still leads Self to the first view, so copying and
    // assigning are ruled out.
    MTICKET_TICKET_VIEW(const MTICKET_TICKET_VIEW&) = delete;
    MTICKET_TICKET_VIEW& operator=(const MTICKET_TICKET_VIEW&) = delete;

    // Lets At(t, i)->X() reach the typed single-ticket members. The cast treats the plain table as
    // a STICKET_MODIFY, which works only as long as the single-ticket wrappers add no data members
    // or virtual functions.
    const STICKET_MODIFY* operator->() const { return static_cast<const STICKET_MODIFY*>(&Table); }

private:
    // Undoes the disguise: the HSTICKET given to each slot is really the address of the view. That
    // is how a static function, which has no this, finds the container, type and id.
    static const MTICKET_TICKET_VIEW& Self(HSTICKET h) { return *reinterpret_cast<const MTICKET_TICKET_VIEW*>(h); }
    // These functions have the signatures of the single-ticket slots, so the single-ticket code
    // can call them without knowing of a container. Each has to add the stored type and id. A
    // change to a single-ticket slot type has to be followed here.
    static bool GetParameter(HSTICKET h, KEY key, PARAM_TYPE paramType, void* value, int pos);
    static bool GetMultiParameter(HSTICKET h, GETMULTIPAR* table);
    static bool WalkParameter(HSTICKET h, PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey, int depth);
    static bool SetParameter(HSTICKET h, KEY key, PARAM_TYPE paramType, const void* value, int pos);
    static bool SetMultiParameter(HSTICKET h, SETMULTIPAR* table);
    static bool MergeTicket(HSTICKET h, HSTICKET_ACCESS hSTicketSrc, const KEY* partialTable, bool clear);
    // The container's slot takes a TICKET_OP, into which a STICKET_OP converts by itself; its
    // number stays the same.
    static bool Operation(HSTICKET h, STICKET_OP operation, void* option);
    static bool Lock(HSTICKET h, TICKETLOCK_ID id, TICKETLOCK_OWNER* owner, bool lockit);
    static bool EnDisNotification(HSTICKET h, NOTIFICATION_ID notificationID, bool enable, const KEY* partialTable);
    static bool QueueAfterNotification(HSTICKET h, PFN_AFTER_NOTIFICATION pfnAfterNotification, void* context);

    const MTICKET_ACCESS& Container;
    TICKET_TYPE Type;
    TICKET_ID ID;
    // The table handed out by operator->. It is part of the view, so a pointer to it must not be
    // kept beyond the call.
    STICKET_ACCESS Table;
};

// Adds no data member and no virtual function, and neither may the classes below: a container's
// table is cast directly to them, so the layout has to stay that of MTICKET_ACCESS.
class MTICKET_READ : public MTICKET_ACCESS
{
public:
    // Copies the table, that is the handle and the function pointers. The copy works on the same
    // container and does not own it.
    explicit MTICKET_READ(const MTICKET_ACCESS& table) : MTICKET_ACCESS(table) {}

    // The size or the version, or both, as the argument asks: bit 0 checks
    // the size, bit 1 the version.
    bool IsValid(int check = 3) const
    {
        // The handle is tested whatever check says. 3 tests size and version, 1 the size only, 2
        // the version only, and 0 leaves just the handle. Test a table from another module before
        // calling through it, since a different size means other slot positions.
        return hMTicket != nullptr && (!(check & 1) || size == sizeof(MTICKET_ACCESS)) && (!(check & 2) || version == 3);
    }
    bool IsClient() const { return bClient; }
    bool TicketExists(TICKET_TYPE type, TICKET_ID id) const
    {
        // The slot's answer is the result itself, so a call that fails cannot be told from a
        // ticket that is absent.
        return pfnMOperation(hMTicket, type, id, MTICKET_OP_EXIST, nullptr);
    }
    // The ticket's table; never creates one.
    HSTICKET_ACCESS OpenTicket(TICKET_TYPE type, TICKET_ID id) const;
    // The ids of one valid type, ascending; false when there are none.
    bool GetTickets(TICKET_TYPE type, std::vector<int>& vec) const;
    bool WalkTickets(PFN_MWALKACTION pfnMAction, void* tactionContext, TICKET_TYPE type) const
    {
        // Walks one type per call, and the callback gets tactionContext back as its first
        // argument.
        return pfnMWalkTickets(hMTicket, pfnMAction, tactionContext, type);
    }
    void* GetFolderVariables() const
    {
        void* p = nullptr;
        // The slot writes the object's address into p through the option pointer. p is used only
        // if the slot reports success.
        return pfnMOperation(hMTicket, TT_ALL, TI_ALL, MTICKET_OP_FOLDERVAR, &p) ? p : nullptr;
    }

    // Here pos comes last and may be left out, whereas the getters that return a value take it
    // before the key.
    bool ParameterExists(TICKET_TYPE t, TICKET_ID i, KEY key, int pos = POS_NONE) const { return At(t, i)->ParameterExists(key, pos); }
    PARAM_TYPE ParameterType(TICKET_TYPE t, TICKET_ID i, KEY key, int pos = POS_NONE) const { return At(t, i)->ParameterType(key, pos); }
    size_t GetVectorSize(TICKET_TYPE t, TICKET_ID i, KEY key) const { return At(t, i)->GetVectorSize(key); }

    // T has to be a type the single-ticket GetParameter accepts; the compiler reports any other
    // when the template is used. The bool result tells a missing value apart, which the getters
    // with a default cannot do.
    template <typename T>
    bool GetParameter(TICKET_TYPE t, TICKET_ID i, KEY key, T& v, int pos = POS_NONE) const
    {
        return At(t, i)->GetParameter(key, v, pos);
    }
    bool GetFilenameParameterChk_C(TICKET_TYPE t, TICKET_ID i, KEY key, std::string& val, int pos = POS_NONE) const
    {
        return At(t, i)->GetFilenameParameterChk_C(key, val, pos);
    }
    bool GetFilenameParameterChk_SYS(TICKET_TYPE t, TICKET_ID i, KEY key, std::string& val, int pos = POS_NONE) const
    {
        return At(t, i)->GetFilenameParameterChk_SYS(key, val, pos);
    }

    // From here on the getters come in pairs, for the whole key and for one position. They return
    // only a value, so a stored value equal to def looks the same as a missing one; use
    // GetParameter where that matters.
    void* GetVoidParameter(TICKET_TYPE t, TICKET_ID i, KEY key, void* def) const { return At(t, i)->GetVoidParameter(key, def); }
    void* GetVoidParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, void* def) const { return At(t, i)->GetVoidParameter(pos, key, def); }
    bool GetBoolParameter(TICKET_TYPE t, TICKET_ID i, KEY key, bool def) const { return At(t, i)->GetBoolParameter(key, def); }
    bool GetBoolParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, bool def) const { return At(t, i)->GetBoolParameter(pos, key, def); }
    int GetIntParameter(TICKET_TYPE t, TICKET_ID i, KEY key, int def) const { return At(t, i)->GetIntParameter(key, def); }
    int GetIntParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, int def) const { return At(t, i)->GetIntParameter(pos, key, def); }
    unsigned int GetUnsignedParameter(TICKET_TYPE t, TICKET_ID i, KEY key, unsigned int def) const { return At(t, i)->GetUnsignedParameter(key, def); }
    unsigned int GetUnsignedParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, unsigned int def) const { return At(t, i)->GetUnsignedParameter(pos, key, def); }
    TICKET_I64 GetI64Parameter(TICKET_TYPE t, TICKET_ID i, KEY key, TICKET_I64 def) const { return At(t, i)->GetI64Parameter(key, def); }
    TICKET_I64 GetI64Parameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, TICKET_I64 def) const { return At(t, i)->GetI64Parameter(pos, key, def); }
    TICKET_U64 GetU64Parameter(TICKET_TYPE t, TICKET_ID i, KEY key, TICKET_U64 def) const { return At(t, i)->GetU64Parameter(key, def); }
    TICKET_U64 GetU64Parameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, TICKET_U64 def) const { return At(t, i)->GetU64Parameter(pos, key, def); }
    double GetDoubleParameter(TICKET_TYPE t, TICKET_ID i, KEY key, double def) const { return At(t, i)->GetDoubleParameter(key, def); }
    double GetDoubleParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, double def) const { return At(t, i)->GetDoubleParameter(pos, key, def); }
    // The view is gone when the caller receives the pointer, so the text belongs to the container
    // or to def, and its lifetime is theirs. GetStringParameter returns a copy of its own.
    const char* GetPszParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const char* def) const { return At(t, i)->GetPszParameter(key, def); }
    const char* GetPszParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, const char* def) const { return At(t, i)->GetPszParameter(pos, key, def); }
    std::string GetStringParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const std::string& def) const { return At(t, i)->GetStringParameter(key, def); }
    std::string GetStringParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, const std::string& def) const { return At(t, i)->GetStringParameter(pos, key, def); }
    BIN_STRING GetBinStringParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const BIN_STRING& def) const { return At(t, i)->GetBinStringParameter(key, def); }
    BIN_STRING GetBinStringParameter(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, const BIN_STRING& def) const { return At(t, i)->GetBinStringParameter(pos, key, def); }
    std::string GetFilenameParameterDef_C(TICKET_TYPE t, TICKET_ID i, KEY key, const std::string& def) const { return At(t, i)->GetFilenameParameterDef_C(key, def); }
    std::string GetFilenameParameterDef_C(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, const std::string& def) const { return At(t, i)->GetFilenameParameterDef_C(pos, key, def); }
    std::string GetFilenameParameterDef_SYS(TICKET_TYPE t, TICKET_ID i, KEY key, const std::string& def) const { return At(t, i)->GetFilenameParameterDef_SYS(key, def); }
    std::string GetFilenameParameterDef_SYS(TICKET_TYPE t, TICKET_ID i, int pos, KEY key, const std::string& def) const { return At(t, i)->GetFilenameParameterDef_SYS(pos, key, def); }

    // Arrays: one count read and one multi-get, as the single-ticket forms.
    template <typename T>
    bool GetVectorParameter(TICKET_TYPE t, TICKET_ID i, KEY key, std::vector<T>& vec) const
    {
        return At(t, i)->GetVectorParameter(key, vec);
    }
    bool GetFilenameVectorParameter_C(TICKET_TYPE t, TICKET_ID i, KEY key, std::vector<std::string>& fvec) const
    {
        return At(t, i)->GetFilenameVectorParameter_C(key, fvec);
    }
    bool GetFilenameVectorParameter_SYS(TICKET_TYPE t, TICKET_ID i, KEY key, std::vector<std::string>& fvec) const
    {
        return At(t, i)->GetFilenameVectorParameter_SYS(key, fvec);
    }
    // arr has to offer room for count elements; a bare pointer cannot be checked.
    template <typename T>
    bool GetArrayParameter(TICKET_TYPE t, TICKET_ID i, KEY key, T* arr, size_t count) const
    {
        return At(t, i)->GetArrayParameter(key, arr, count);
    }

    // The table already has the form the slot expects, so no view is needed. It is not const,
    // which lets the slot write results into its rows.
    bool GetMultiParameter(TICKET_TYPE t, TICKET_ID i, GETMULTIPAR* table) const { return pfnMGetMultiPar(hMTicket, t, i, table); }
    bool WalkParameter(PFN_SWALKACTION pfnAction, void* context, TICKET_TYPE t, TICKET_ID i) const
    {
        // Base key and depth are fixed here. To walk a part of the ticket or fewer levels, call
        // the slot with other values. Note that type and id come after the callback in this
        // wrapper.
        return pfnMWalkParameter(hMTicket, t, i, pfnAction, context, "", DEPTH_MAX);
    }

protected:
    // The view is created directly in the caller's expression, which the deleted copy constructor
    // makes necessary and C++17 guarantees. It lives until the end of that full expression: At(t,
    // i)->X() is fine, but a pointer kept from operator-> would dangle.
    MTICKET_TICKET_VIEW At(TICKET_TYPE t, TICKET_ID i) const { return MTICKET_TICKET_VIEW(*this, t, i); }
};

// The members are const although they change tickets: const covers the table of pointers, not the
// container behind the handle.
class MTICKET_MODIFY : public MTICKET_READ
{
public:
    // Accepts a MTICKET_READ, not a bare table, so write access to a copied table is an explicit
    // second step.
    explicit MTICKET_MODIFY(const MTICKET_READ& table) : MTICKET_READ(table) {}

    // The untyped way in, used by the overloads below. value has to point to what type says; a
    // mismatch is not noticed here.
    bool xSetParameter(TICKET_TYPE t, TICKET_ID i, KEY key, PARAM_TYPE type, const void* value, int pos) const
    {
        return pfnMSetParameter(hMTicket, t, i, key, type, value, pos);
    }
    // Takes the types the single-ticket wrapper knows how to convert. Strings and void pointers
    // have overloads of their own below.
    template <typename T>
    bool SetParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const T& value, int pos = POS_NONE) const
    {
        return At(t, i)->SetParameter(key, value, pos);
    }
    // A string literal or a const char* ends up here, because a non-template function wins over an
    // equally good template. The pointer itself is the value handed to the slot, not its address.
    bool SetParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const char* value, int pos = POS_NONE) const
    {
        return xSetParameter(t, i, key, PT_STRING, value, pos);
    }
    // Chosen for an argument that is a void* already. Another pointer, an int* for example, fits
    // the template better, so cast it to void* to store the address.
    bool SetParameter(TICKET_TYPE t, TICKET_ID i, KEY key, void* value, int pos = POS_NONE) const
    {
        return xSetParameter(t, i, key, PT_PVOID, value, pos);
    }
    bool SetFilenameParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const std::string& name, int pos = POS_NONE) const
    {
        return At(t, i)->SetFilenameParameter(key, name, pos);
    }
    // Differs from SetParameter only in the position POS_ADD. The inner call picks its overload by
    // the type of value, so both accept the same types.
    template <typename T>
    bool AddParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const T& value) const
    {
        return SetParameter(t, i, key, value, POS_ADD);
    }
    bool AddParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const char* value) const { return SetParameter(t, i, key, value, POS_ADD); }
    bool AddParameter(TICKET_TYPE t, TICKET_ID i, KEY key, void* value) const { return SetParameter(t, i, key, value, POS_ADD); }
    bool DelParameter(TICKET_TYPE t, TICKET_ID i, KEY key, int pos = POS_NONE) const
    {
        // Deleting is a set with type PT_NULL and no value, so it uses the same slot as any other
        // change to a parameter.
        return xSetParameter(t, i, key, PT_NULL, nullptr, pos);
    }
    // The whole table goes down in one slot call, where separate SetParameter calls would make one
    // each.
    bool SetMultiParameter(TICKET_TYPE t, TICKET_ID i, SETMULTIPAR* table) const { return pfnMSetMultiPar(hMTicket, t, i, table); }

    // One multi-set whose row 0 replaces the key's whole value; empty input
    // deletes the key.
    template <typename T>
    bool SetVectorParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const std::vector<T>& vec) const
    {
        return At(t, i)->SetVectorParameter(key, vec);
    }
    bool SetFilenameVectorParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const std::vector<std::string>& fvec) const
    {
        return At(t, i)->SetFilenameVectorParameter(key, fvec);
    }
    // arr has to hold at least count elements.
    template <typename T>
    bool SetArrayParameter(TICKET_TYPE t, TICKET_ID i, KEY key, const T* arr, size_t count) const
    {
        return At(t, i)->SetArrayParameter(key, arr, count);
    }

    // Copies the selected values of a source over the ticket's; Assign
    // clears the ticket first.
    bool Merge(TICKET_TYPE t, TICKET_ID i, HSTICKET_ACCESS src, const KEY* partialTable = nullptr) const
    {
        // The last argument is the slot's clear flag; false keeps the ticket's other values.
        // Without a partialTable the slot gets null.
        return pfnMMergeTicket(hMTicket, t, i, src, partialTable, false);
    }
    // Saves the caller from taking the address: a single-ticket wrapper is a table itself, so its
    // pointer serves as the source.
    bool Merge(TICKET_TYPE t, TICKET_ID i, const STICKET_READ& src, const KEY* partialTable = nullptr) const
    {
        return Merge(t, i, &src, partialTable);
    }
    // Names the source by type and id instead of by table. Target comes first, then source; both
    // are pairs of the same types, so swapping them compiles.
    bool Merge(TICKET_TYPE t, TICKET_ID i, TICKET_TYPE srcType, TICKET_ID srcID, const KEY* partialTable = nullptr) const;
    bool Assign(TICKET_TYPE t, TICKET_ID i, HSTICKET_ACCESS src, const KEY* partialTable = nullptr) const
    {
        // The same slot as Merge with clear set to true, so emptying and copying are one call to
        // the container and not two.
        return pfnMMergeTicket(hMTicket, t, i, src, partialTable, true);
    }
    bool Assign(TICKET_TYPE t, TICKET_ID i, const STICKET_READ& src, const KEY* partialTable = nullptr) const
    {
        return Assign(t, i, &src, partialTable);
    }
    // As with Merge, the target pair stands before the source pair; a mix-up here empties the
    // wrong ticket.
    bool Assign(TICKET_TYPE t, TICKET_ID i, TICKET_TYPE srcType, TICKET_ID srcID, const KEY* partialTable = nullptr) const;

    bool Clear(TICKET_TYPE t, TICKET_ID i) const { return At(t, i)->Clear(); }
    // Every ticket of the type, or one ticket.
    bool SetPartial(TICKET_TYPE t, const KEY* partialTable) const { return At(t, TI_ALL)->SetPartial(partialTable); }
    // The two forms differ only in the id; leaving it out means TI_ALL, so the call reaches all
    // tickets of the type.
    bool SetPartial(TICKET_TYPE t, TICKET_ID i, const KEY* partialTable) const { return At(t, i)->SetPartial(partialTable); }
    // The result says whether the call worked and the number comes back through count, so test the
    // result before using count.
    bool GetSize(TICKET_TYPE t, TICKET_ID i, int& count) const { return At(t, i)->GetSize(count); }
    bool GetCachedSize(TICKET_TYPE t, TICKET_ID i, int& count) const { return At(t, i)->GetCachedSize(count); }

    // holder and owner have the same type: holder is a reference the call can write to, owner is
    // the caller's own identity, passed by value and placed last.
    bool TryLock(TICKET_TYPE t, TICKET_ID i, TICKETLOCK_ID id, TICKETLOCK_OWNER& holder, TICKETLOCK_OWNER owner) const
    {
        return At(t, i)->TryLock(id, holder, owner);
    }
    bool Unlock(TICKET_TYPE t, TICKET_ID i, TICKETLOCK_ID id, TICKETLOCK_OWNER& holder, TICKETLOCK_OWNER owner) const
    {
        return At(t, i)->Unlock(id, holder, owner);
    }
    // Only asks, so there is no owner to give; the answer about the holder comes through the
    // reference.
    bool Locked(TICKET_TYPE t, TICKET_ID i, TICKETLOCK_ID id, TICKETLOCK_OWNER& holder) const
    {
        return At(t, i)->Locked(id, holder);
    }
};

class MTICKET_ADMIN : public MTICKET_MODIFY
{
public:
    // Reached from a MTICKET_MODIFY, so a bare table passes through all three classes, each step
    // written out.
    explicit MTICKET_ADMIN(const MTICKET_MODIFY& table) : MTICKET_MODIFY(table) {}

    HSTICKET_ACCESS CreateTicket(TICKET_TYPE t, TICKET_ID i, const KEY* partialTable = nullptr) const
    {
        // Null means either that the container offers no creation or that the slot refused; the
        // caller cannot tell which.
        return pfnMCreateTicket == nullptr ? nullptr : pfnMCreateTicket(hMTicket, t, i, partialTable);
    }
    HSTICKET_ACCESS CreateNextTicket(TICKET_TYPE t, TICKET_ID* pTicketID) const
    {
        // The id comes back through pTicketID. When the slot is missing nothing is written there,
        // so look at the returned table before using the id.
        return pfnMCreateNextTicket == nullptr ? nullptr : pfnMCreateNextTicket(hMTicket, t, pTicketID);
    }
    // The new ticket's id, or -1.
    TICKET_ID CreateNextTicket(TICKET_TYPE t) const;
    // Opens the ticket, or creates it with the partial keys.
    HSTICKET_ACCESS CreateOrOpenTicket(TICKET_TYPE t, TICKET_ID i, const KEY* partialTable = nullptr) const;
    bool CloseTicket(TICKET_TYPE t, TICKET_ID i, bool force = false) const
    {
        // force is this function's own copy and the slot gets its address, which is good only
        // during the call.
        return pfnMOperation(hMTicket, t, i, MTICKET_OP_CLOSE, &force);
    }
    bool DeleteTicket(TICKET_TYPE t, TICKET_ID i, bool force = false) const
    {
        return pfnMOperation(hMTicket, t, i, MTICKET_OP_DELETE, &force);
    }
    // Reads the counter by changing it by 0: the value before the change is then also the current
    // one. A failed call gives 0 too.
    unsigned int GetRetainCounter(TICKET_TYPE t, TICKET_ID i) const { return static_cast<unsigned int>(RetainCounterOperation(t, i, 0)); }
    // The counter before the change; 0 when there is none or the slot failed.
    int RetainCounterOperation(TICKET_TYPE t, TICKET_ID i, int change) const
    {
        // change goes both ways: the slot reads the step from it and writes the former counter
        // back. With a counter of 2, a change of 1 returns 2 and leaves 3, so add the step to the
        // result to get the new value.
        return pfnMOperation(hMTicket, t, i, MTICKET_OP_RETAIN, &change) ? change : 0;
    }
    // The age travels by address as an unsigned int, where Flush and Release send an int.
    bool CollectGarbage(unsigned int age) const { return pfnMOperation(hMTicket, TT_ALL, TI_ALL, MTICKET_OP_COLLECT_GARBAGE, &age); }

    // Every ticket, or one; age is the seconds since the first unsaved
    // change (flush) or the last access (release) a file ticket waits for.
    bool Flush() const { return Flush(TT_ALL, TI_ALL); }
    // A single argument is an age, not a ticket type: Flush(5) goes to all tickets with an age of
    // 5. The forms without an age pass a null option, which the slot can tell from an age of 0.
    bool Flush(int age) const { return Flush(TT_ALL, TI_ALL, age); }
    bool Flush(TICKET_TYPE t, TICKET_ID i) const { return pfnMOperation(hMTicket, t, i, STICKET_OP_FLUSH, nullptr); }
    bool Flush(TICKET_TYPE t, TICKET_ID i, int age) const { return pfnMOperation(hMTicket, t, i, STICKET_OP_FLUSH, &age); }
    bool Release() const { return Release(TT_ALL, TI_ALL); }
    // The overloads follow those of Flush, so here too a lone number is an age and reaches all
    // tickets.
    bool Release(int age) const { return Release(TT_ALL, TI_ALL, age); }
    bool Release(TICKET_TYPE t, TICKET_ID i) const { return pfnMOperation(hMTicket, t, i, STICKET_OP_RELEASE, nullptr); }
    bool Release(TICKET_TYPE t, TICKET_ID i, int age) const { return pfnMOperation(hMTicket, t, i, STICKET_OP_RELEASE, &age); }

    // nid is a reference: the slot can write the registration's id there, and the enabling,
    // disabling and flushing calls below need that id.
    bool SetNotification(NOTIFICATION_ID& nid, HMTICKET_NOTIFICATION hNotification, bool defaultEnabled,
                         const KEY* partialTable = nullptr) const
    {
        return pfnMSetNotification(hMTicket, nid, hNotification, defaultEnabled, partialTable);
    }
    // Chosen when the third argument is a list of types. A pointer to some other type would
    // quietly convert to bool and select the overload above.
    bool SetNotification(NOTIFICATION_ID& nid, HMTICKET_NOTIFICATION hNotification, const TICKET_TYPE* pDefaultEnabled,
                         const KEY* partialTable = nullptr) const
    {
        return pfnMSetNotification2(hMTicket, nid, hNotification, pDefaultEnabled, partialTable);
    }
    bool EnableDefaultNotification(TICKET_TYPE t, TICKET_ID i, NOTIFICATION_ID nid) const
    {
        return pfnMEnableDefaultNotif(hMTicket, t, i, nid);
    }
    bool EnableNotification(TICKET_TYPE t, TICKET_ID i, NOTIFICATION_ID nid, const KEY* partialTable = nullptr) const
    {
        return pfnMEnDisNotification(hMTicket, t, i, nid, true, partialTable);
    }
    // The same slot as enabling, with enable false. There is no key list to give, so the slot gets
    // null for it.
    bool DisableNotification(TICKET_TYPE t, TICKET_ID i, NOTIFICATION_ID nid) const
    {
        return pfnMEnDisNotification(hMTicket, t, i, nid, false, nullptr);
    }
    // context is passed on untouched, so what it points to has to stay alive until pfn has run.
    bool QueueAfterNotification(TICKET_TYPE t, TICKET_ID i, PFN_AFTER_NOTIFICATION pfn, void* context) const
    {
        return pfnMQueAfterNotif(hMTicket, t, i, pfn, context);
    }
    HMTICKET_NOTIFICATION GetNotificationInterface() const
    {
        return pfnMGetNotificationInterface == nullptr ? nullptr : pfnMGetNotificationInterface(hMTicket);
    }
    // Sends a receiver the current values of every ticket, or of one.
    bool FlushToNotification(NOTIFICATION_ID nid) const { return FlushToNotification(TT_ALL, TI_ALL, nid); }
    // The id is the option, sent as the address of the local copy, so the caller's own variable
    // cannot change.
    bool FlushToNotification(TICKET_TYPE t, TICKET_ID i, NOTIFICATION_ID nid) const
    {
        return pfnMOperation(hMTicket, t, i, STICKET_OP_NOTIFICATION, &nid);
    }

    // A client container mirrors the server whose notification table it is
    // given; false for a container that cannot be a client.
    bool Connect(HMTICKET_NOTIFICATION hServer, bool defaultEnabled, const KEY* partialTable = nullptr) const
    {
        // The null test comes first and stops the expression, so a container without the slot
        // answers false and is never called.
        return pfnMConnect != nullptr && pfnMConnect(hMTicket, hServer, defaultEnabled, partialTable);
    }
    bool Connect(HMTICKET_NOTIFICATION hServer, const TICKET_TYPE* pDefaultEnabled, const KEY* partialTable = nullptr) const
    {
        // Tests pfnMConnect2 by itself, as the two connect slots are separate entries in the
        // table.
        return pfnMConnect2 != nullptr && pfnMConnect2(hMTicket, hServer, pDefaultEnabled, partialTable);
    }
    // Drops a client's registration at its server; false for a container
    // that cannot be a client.
    bool Disconnect() const
    {
        if (pfnMConnect == nullptr)
            return false;
        // A null server on the connect slot stands for leaving. The slot's answer is not passed
        // on, so true says that the container can be a client, not that it was connected.
        pfnMConnect(hMTicket, nullptr, false, nullptr);
        return true;
    }

    HMTICKET_INSTANCE GetInstanceInterface() const
    {
        // The slot fills in the pointer through the option. It starts as null, and a refusal gives
        // null as well.
        HMTICKET_INSTANCE instance = nullptr;
        return pfnMOperation(hMTicket, TT_ALL, TI_ALL, MTICKET_OP_GETINSTANCE, &instance) ? instance : nullptr;
    }
    HSTICKET_INSTANCE GetSInstanceInterface() const
    {
        HSTICKET_INSTANCE instance = nullptr;
        // Asks with the single-ticket code, which a container's operation slot also accepts, to
        // get the entry table for single tickets in place of the one for containers.
        return pfnMOperation(hMTicket, TT_ALL, TI_ALL, STICKET_OP_GETINSTANCE, &instance) ? instance : nullptr;
    }
    bool SetLogger(MTICKET_OPTION_SET_LOGGER* hooks) const
    {
        // hooks is itself the option, with no further address taken, unlike the calls above that
        // pass the address of a local.
        return pfnMOperation(hMTicket, TT_ALL, TI_ALL, MTICKET_OP_SET_LOGGER, hooks);
    }
    // Frees a lock slot whoever holds it.
    bool ClearLock(TICKET_TYPE t, TICKET_ID i, TICKETLOCK_ID id) const
    {
        // TLO_CLEAR takes the place of a real owner, whereas Unlock has to name one. It needs a
        // variable because the slot takes a pointer, and whatever the slot writes back there is
        // dropped.
        TICKETLOCK_OWNER owner = TLO_CLEAR;
        return pfnMLock(hMTicket, t, i, id, &owner, false);
    }
};
