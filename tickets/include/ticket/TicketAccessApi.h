#pragma once

// The typed access to a single ticket that users compile in: wrappers over
// a ticket's function table whose members turn a typed call into one or two
// slot calls, plus creation and destruction through the library's entry
// table. Members defined here are inline; the others are exported by the
// ticket library.
//
// A wrapper is the table itself: a caller holding an HSTICKET_ACCESS uses
// it as static_cast<const STICKET_READ*>(ticket) without a copy.

#include "ticket/TicketFilenames.h"
#include "ticket/TicketTables.h"

#include <string>
#include <vector>

extern const HSTICKET_INSTANCE hSTicketInstance;

// An XML ticket file on filename, or a memory ticket for null; null when
// the library's entry table is missing or the ticket could not be made.
inline HSTICKET_ACCESS CreateTicket(const char* filename)
{
    return hSTicketInstance == nullptr ? nullptr : hSTicketInstance->pfnCreate(filename);
}

// Destroys the ticket (a file ticket saves unsaved changes first) and nulls
// the caller's pointer.
inline void DestroyTicket(HSTICKET_ACCESS& ticket)
{
    if (hSTicketInstance != nullptr)
        hSTicketInstance->pfnDestroy(ticket);
}

template <typename T>
PARAM_TYPE GetParamType();
template <>
inline PARAM_TYPE GetParamType<void*>()
{
    return PT_PVOID;
}
template <>
inline PARAM_TYPE GetParamType<int>()
{
    return PT_INT;
}
template <>
inline PARAM_TYPE GetParamType<unsigned int>()
{
    return PT_U32;
}
template <>
inline PARAM_TYPE GetParamType<long long>()
{
    return PT_I64;
}
template <>
inline PARAM_TYPE GetParamType<unsigned long long>()
{
    return PT_U64;
}
template <>
inline PARAM_TYPE GetParamType<double>()
{
    return PT_DOUBLE;
}
template <>
inline PARAM_TYPE GetParamType<const char*>()
{
    return PT_STRING;
}

// Row tables for one key from calloc (release with free): count rows of
// type at positions 0, 1, ... closed by an end row; the set form puts row 0
// at POS_NONE so that applying it replaces the whole key. Null when memory
// runs out.
GETMULTIPAR* NewGetMultipar(size_t count, KEY key, PARAM_TYPE type);
SETMULTIPAR* NewSetMultipar(size_t count, KEY key, PARAM_TYPE type);

class STICKET_READ : public STICKET_ACCESS
{
public:
    explicit STICKET_READ(const STICKET_ACCESS& table) : STICKET_ACCESS(table) {}

    bool IsValid() const { return version == 2 && size == sizeof(STICKET_ACCESS) && hSTicket != nullptr; }
    bool ParameterExists(KEY key, int pos = POS_NONE) const
    {
        return pfnSGetParameter(hSTicket, key, PT_NULL, nullptr, pos);
    }
    // The stored type, PT_NULL when there is none.
    PARAM_TYPE ParameterType(KEY key, int pos = POS_NONE) const
    {
        int type = PT_NULL;
        return pfnSGetParameter(hSTicket, key, PT_NULL, &type, pos) ? static_cast<PARAM_TYPE>(type) : PT_NULL;
    }
    size_t GetVectorSize(KEY key) const
    {
        size_t count = 0;
        pfnSGetParameter(hSTicket, key, PT_ARRAY, &count, POS_NONE);
        return count;
    }

    // Typed reads at a position; the output is what the ticket wrote.
    bool GetParameter(KEY key, void*& v, int pos = POS_NONE) const { return Get(key, PT_PVOID, &v, pos); }
    bool GetParameter(KEY key, int& v, int pos = POS_NONE) const { return Get(key, PT_INT, &v, pos); }
    bool GetParameter(KEY key, unsigned int& v, int pos = POS_NONE) const { return Get(key, PT_U32, &v, pos); }
    bool GetParameter(KEY key, TICKET_I64& v, int pos = POS_NONE) const { return Get(key, PT_I64, &v, pos); }
    bool GetParameter(KEY key, TICKET_U64& v, int pos = POS_NONE) const { return Get(key, PT_U64, &v, pos); }
    bool GetParameter(KEY key, double& v, int pos = POS_NONE) const { return Get(key, PT_DOUBLE, &v, pos); }
    bool GetParameter(KEY key, const char*& v, int pos = POS_NONE) const { return Get(key, PT_STRING, &v, pos); }
    bool GetParameter(KEY key, BIN_STRING& v, int pos = POS_NONE) const { return Get(key, PT_BINSTRING, &v, pos); }
    bool GetParameter(KEY key, bool& v, int pos = POS_NONE) const
    {
        int i = 0;
        const bool ok = Get(key, PT_INT, &i, pos);
        v = i != 0;
        return ok;
    }
    // On failure val is emptied.
    bool GetParameter(KEY key, std::string& val, int pos = POS_NONE) const;
    bool GetFilenameParameterChk_C(KEY key, std::string& val, int pos = POS_NONE) const;
    bool GetFilenameParameterChk_SYS(KEY key, std::string& val, int pos = POS_NONE) const
    {
        return GetFilenameParameterChk_C(key, val, pos);
    }

    // Reads with a default that any failure returns.
    void* GetVoidParameter(KEY key, void* def) const { return GetVoidParameter(POS_NONE, key, def); }
    void* GetVoidParameter(int pos, KEY key, void* def) const { return Def(key, pos, def); }
    bool GetBoolParameter(KEY key, bool def) const { return GetBoolParameter(POS_NONE, key, def); }
    bool GetBoolParameter(int pos, KEY key, bool def) const { return Def<int>(key, pos, def ? 1 : 0) != 0; }
    int GetIntParameter(KEY key, int def) const { return GetIntParameter(POS_NONE, key, def); }
    int GetIntParameter(int pos, KEY key, int def) const { return Def(key, pos, def); }
    unsigned int GetUnsignedParameter(KEY key, unsigned int def) const { return GetUnsignedParameter(POS_NONE, key, def); }
    unsigned int GetUnsignedParameter(int pos, KEY key, unsigned int def) const { return Def(key, pos, def); }
    TICKET_I64 GetI64Parameter(KEY key, TICKET_I64 def) const { return GetI64Parameter(POS_NONE, key, def); }
    TICKET_I64 GetI64Parameter(int pos, KEY key, TICKET_I64 def) const { return Def(key, pos, def); }
    TICKET_U64 GetU64Parameter(KEY key, TICKET_U64 def) const { return GetU64Parameter(POS_NONE, key, def); }
    TICKET_U64 GetU64Parameter(int pos, KEY key, TICKET_U64 def) const { return Def(key, pos, def); }
    double GetDoubleParameter(KEY key, double def) const { return GetDoubleParameter(POS_NONE, key, def); }
    double GetDoubleParameter(int pos, KEY key, double def) const { return Def(key, pos, def); }
    const char* GetPszParameter(KEY key, const char* def) const { return GetPszParameter(POS_NONE, key, def); }
    const char* GetPszParameter(int pos, KEY key, const char* def) const { return Def(key, pos, def); }
    std::string GetStringParameter(KEY key, const std::string& def) const { return GetStringParameter(POS_NONE, key, def); }
    std::string GetStringParameter(int pos, KEY key, const std::string& def) const
    {
        const char* p = nullptr;
        return Get(key, PT_STRING, &p, pos) ? std::string(p) : def;
    }
    BIN_STRING GetBinStringParameter(KEY key, const BIN_STRING& def) const { return GetBinStringParameter(POS_NONE, key, def); }
    BIN_STRING GetBinStringParameter(int pos, KEY key, const BIN_STRING& def) const { return Def(key, pos, def); }
    // The stored file name in C library form; the default as it is.
    std::string GetFilenameParameterDef_C(KEY key, const std::string& def) const
    {
        return GetFilenameParameterDef_C(POS_NONE, key, def);
    }
    std::string GetFilenameParameterDef_C(int pos, KEY key, const std::string& def) const
    {
        std::string name;
        return GetParameter(key, name, pos) ? FilenameFromTicket_C(name) : def;
    }
    std::string GetFilenameParameterDef_SYS(KEY key, const std::string& def) const
    {
        return GetFilenameParameterDef_C(key, def);
    }
    std::string GetFilenameParameterDef_SYS(int pos, KEY key, const std::string& def) const
    {
        return GetFilenameParameterDef_C(pos, key, def);
    }

    // Arrays read element by element in one multi-get; elements that cannot
    // be read as the type are left out. False when nothing was read.
    bool GetVectorParameter(KEY key, std::vector<void*>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<int>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<unsigned int>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<long long>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<unsigned long long>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<double>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<const char*>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<bool>& vec) const;
    bool GetVectorParameter(KEY key, std::vector<std::string>& vec) const;
    bool GetFilenameVectorParameter_C(KEY key, std::vector<std::string>& fvec) const;
    bool GetFilenameVectorParameter_SYS(KEY key, std::vector<std::string>& fvec) const
    {
        return GetFilenameVectorParameter_C(key, fvec);
    }
    // count elements in one multi-get; true only when all of them were read.
    bool GetArrayParameter(KEY key, void** arr, size_t count) const;
    bool GetArrayParameter(KEY key, int* arr, size_t count) const;
    bool GetArrayParameter(KEY key, unsigned int* arr, size_t count) const;
    bool GetArrayParameter(KEY key, long long* arr, size_t count) const;
    bool GetArrayParameter(KEY key, unsigned long long* arr, size_t count) const;
    bool GetArrayParameter(KEY key, double* arr, size_t count) const;
    bool GetArrayParameter(KEY key, const char** arr, size_t count) const;
    bool GetArrayParameter(KEY key, bool* arr, size_t count) const;

    bool GetMultiParameter(GETMULTIPAR* table) const { return pfnSGetMultiPar(hSTicket, table); }
    bool WalkParameter(PFN_SWALKACTION pfnAction, void* context) const
    {
        return pfnSWalkParameter(hSTicket, pfnAction, context, "", DEPTH_MAX);
    }

    // The ticket's identity; {null, -1, -1} and false when it has none.
    bool WhoAmI(STICKET_OPTION_WHOAMI& who) const;
    void* GetFolderVariables() const
    {
        void* p = nullptr;
        return pfnSOperation(hSTicket, STICKET_OP_FOLDERVAR, &p) ? p : nullptr;
    }

    // The first position from 0 whose string equals value; -1 for none.
    template <typename T>
    int FindParameterPosition(KEY key, T value) const
    {
        std::string s;
        for (int pos = 0; GetParameter(key, s, pos); ++pos)
            if (s == value)
                return pos;
        return -1;
    }

private:
    bool Get(KEY key, PARAM_TYPE type, void* value, int pos) const
    {
        return pfnSGetParameter(hSTicket, key, type, value, pos);
    }
    template <typename T>
    T Def(KEY key, int pos, T def) const
    {
        T v{};
        return Get(key, GetParamTypeOf(v), &v, pos) ? v : def;
    }
    static PARAM_TYPE GetParamTypeOf(void*) { return PT_PVOID; }
    static PARAM_TYPE GetParamTypeOf(int) { return PT_INT; }
    static PARAM_TYPE GetParamTypeOf(unsigned int) { return PT_U32; }
    static PARAM_TYPE GetParamTypeOf(TICKET_I64) { return PT_I64; }
    static PARAM_TYPE GetParamTypeOf(TICKET_U64) { return PT_U64; }
    static PARAM_TYPE GetParamTypeOf(double) { return PT_DOUBLE; }
    static PARAM_TYPE GetParamTypeOf(const char*) { return PT_STRING; }
    static PARAM_TYPE GetParamTypeOf(const BIN_STRING&) { return PT_BINSTRING; }
};

class STICKET_MODIFY : public STICKET_READ
{
public:
    explicit STICKET_MODIFY(const STICKET_ACCESS& table) : STICKET_READ(table) {}

    bool xSetParameter(KEY key, PARAM_TYPE type, const void* value, int pos) const
    {
        return pfnSSetParameter(hSTicket, key, type, value, pos);
    }
    bool SetParameter(KEY key, void* value, int pos = POS_NONE) const { return xSetParameter(key, PT_PVOID, value, pos); }
    bool SetParameter(KEY key, bool value, int pos = POS_NONE) const { return SetParameter(key, value ? 1 : 0, pos); }
    bool SetParameter(KEY key, int value, int pos = POS_NONE) const { return xSetParameter(key, PT_INT, &value, pos); }
    bool SetParameter(KEY key, unsigned int value, int pos = POS_NONE) const { return xSetParameter(key, PT_U32, &value, pos); }
    bool SetParameter(KEY key, TICKET_I64 value, int pos = POS_NONE) const { return xSetParameter(key, PT_I64, &value, pos); }
    bool SetParameter(KEY key, TICKET_U64 value, int pos = POS_NONE) const { return xSetParameter(key, PT_U64, &value, pos); }
    bool SetParameter(KEY key, double value, int pos = POS_NONE) const { return xSetParameter(key, PT_DOUBLE, &value, pos); }
    bool SetParameter(KEY key, const char* value, int pos = POS_NONE) const { return xSetParameter(key, PT_STRING, value, pos); }
    bool SetParameter(KEY key, const std::string& value, int pos = POS_NONE) const
    {
        return xSetParameter(key, PT_STRING, value.c_str(), pos);
    }
    bool SetParameter(KEY key, const BIN_STRING& value, int pos = POS_NONE) const
    {
        return xSetParameter(key, PT_BINSTRING, &value, pos);
    }
    bool SetFilenameParameter(KEY key, const std::string& name, int pos = POS_NONE) const
    {
        return SetParameter(key, FilenameToTicket(name), pos);
    }

    // Appends at the end of the key's array.
    bool AddParameter(KEY key, void* value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, bool value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, int value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, unsigned int value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, TICKET_I64 value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, TICKET_U64 value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, double value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, const char* value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, const std::string& value) const { return SetParameter(key, value, POS_ADD); }
    bool AddParameter(KEY key, const BIN_STRING& value) const { return SetParameter(key, value, POS_ADD); }

    // Deletes the key (POS_NONE) or one element.
    bool DelParameter(KEY key, int pos = POS_NONE) const { return xSetParameter(key, PT_NULL, nullptr, pos); }

    bool SetMultiParameter(SETMULTIPAR* table) const { return pfnSSetMultiPar(hSTicket, table); }
    // Copies the selected values of src over this ticket's; Assign clears
    // this ticket first.
    bool Merge(HSTICKET_ACCESS src, const KEY* partialTable = nullptr) const
    {
        return pfnSMergeTicket(hSTicket, src, partialTable, false);
    }
    bool Assign(HSTICKET_ACCESS src, const KEY* partialTable = nullptr) const
    {
        return pfnSMergeTicket(hSTicket, src, partialTable, true);
    }

    // The key becomes exactly the elements given, in one multi-set; an empty
    // input deletes the key. True when every element was stored.
    bool SetVectorParameter(KEY key, const std::vector<void*>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<int>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<unsigned int>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<long long>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<unsigned long long>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<double>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<const char*>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<bool>& vec) const;
    bool SetVectorParameter(KEY key, const std::vector<std::string>& vec) const;
    bool SetFilenameVectorParameter(KEY key, const std::vector<std::string>& fvec) const;
    bool SetArrayParameter(KEY key, void* const* arr, size_t count) const;
    bool SetArrayParameter(KEY key, const int* arr, size_t count) const;
    bool SetArrayParameter(KEY key, const unsigned int* arr, size_t count) const;
    bool SetArrayParameter(KEY key, const long long* arr, size_t count) const;
    bool SetArrayParameter(KEY key, const unsigned long long* arr, size_t count) const;
    bool SetArrayParameter(KEY key, const double* arr, size_t count) const;
    bool SetArrayParameter(KEY key, const char* const* arr, size_t count) const;
    // A count of 0 leaves the key as it is.
    bool SetArrayParameter(KEY key, const bool* arr, size_t count) const;

    bool Clear() const { return pfnSOperation(hSTicket, STICKET_OP_CLEAR, nullptr); }
    bool SetPartial(const KEY* partialTable) const
    {
        return pfnSOperation(hSTicket, STICKET_OP_SET_PARTIAL, const_cast<KEY*>(partialTable));
    }
    bool GetSize(int& count) const { return pfnSOperation(hSTicket, STICKET_OP_SIZE, &count); }
    bool GetCachedSize(int& count) const { return pfnSOperation(hSTicket, STICKET_OP_CACHED_SIZE, &count); }

    // Advisory lock slots. holder receives the owner left in the slot, or
    // the holder that refused the caller.
    bool TryLock(TICKETLOCK_ID id, TICKETLOCK_OWNER& holder, TICKETLOCK_OWNER owner) const
    {
        holder = owner;
        return pfnSLock(hSTicket, id, &holder, true);
    }
    bool Unlock(TICKETLOCK_ID id, TICKETLOCK_OWNER& holder, TICKETLOCK_OWNER owner) const
    {
        holder = owner;
        return pfnSLock(hSTicket, id, &holder, false);
    }
    // Whether the slot is held, and by whom; changes nothing.
    bool Locked(TICKETLOCK_ID id, TICKETLOCK_OWNER& holder) const
    {
        holder = TLO_NONE;
        pfnSLock(hSTicket, id, &holder, false);
        return holder != TLO_NONE;
    }
};

class STICKET_ADMIN : public STICKET_ACCESS
{
public:
    explicit STICKET_ADMIN(const STICKET_ACCESS& table) : STICKET_ACCESS(table) {}

    // An XML ticket file with unsaved changes writes its file now.
    bool Flush() const { return pfnSOperation(hSTicket, STICKET_OP_FLUSH, nullptr); }
};
