#pragma once

// The value store of a single ticket: one flat ordered map from the whole
// key string to a typed entry, a scalar or an array of scalars. No lock: a
// ticket is used by one thread at a time.

#include "ticket/TicketTypes.h"

#include <map>
#include <string>
#include <vector>

class clTICKETNODE
{
public:
    enum ENTRY_TYPE : int32_t
    {
        ET_NULL = 0,
        ET_DOUBLE = 1,
        ET_STRING = 2,
        ET_BINSTRING = 3,
        ET_PVOID = 4,
        ET_VECTOR = 5,
        ET_I64 = 6,
        ET_U64 = 7,
    };

    // A tagged value owning its string, byte string or element vector.
    class clENTRY
    {
    public:
        ENTRY_TYPE type = ET_NULL;
        union
        {
            double dval;
            TICKET_I64 lval;
            TICKET_U64 uval;
            void* ptr;
        };

        clENTRY() : ptr(nullptr) {}
        clENTRY(const clENTRY& other);
        clENTRY(clENTRY&& other) noexcept;
        clENTRY& operator=(const clENTRY& other);
        clENTRY& operator=(clENTRY&& other) noexcept;
        ~clENTRY() { Release(); }

        // The storage rule: integers become doubles while a double holds
        // them exactly.
        static clENTRY Double(double v);
        static clENTRY Integer(TICKET_I64 v);
        static clENTRY Unsigned(TICKET_U64 v);
        static clENTRY String(const char* s);
        static clENTRY BinString(const BIN_STRING& bs);
        static clENTRY Pointer(void* p);
        static clENTRY EmptyVector();

        void swap(clENTRY& other) noexcept;
        PARAM_TYPE ReportedType() const;
        bool IsVector() const { return type == ET_VECTOR; }
        std::vector<clENTRY>& Elements() const { return *static_cast<std::vector<clENTRY>*>(ptr); }
        std::string& Text() const { return *static_cast<std::string*>(ptr); }

    private:
        void Release();
        void CopyFrom(const clENTRY& other);
    };

    bool GetParameter(KEY key, PARAM_TYPE paramType, void* value, int pos) const;
    bool SetParameter(KEY key, PARAM_TYPE paramType, const void* value, int pos);
    bool GetMultiParameter(GETMULTIPAR* table) const;
    bool SetMultiParameter(SETMULTIPAR* table);
    bool WalkParameter(PFN_SWALKACTION pfnAction, void* actionContext, KEY baseKey, int depth) const;
    bool Clear();
    // Number of values: each scalar key one, each array element one.
    size_t Size() const;
    bool NonEmpty() const;

    bool Exists(KEY key) const;
    // The stored entry of a key, or null.
    const clENTRY* GetEntry(KEY key) const;
    // Gives key the entry it has in source, or removes it when source has none.
    void CopyEntry(const clTICKETNODE& source, const std::string& key);

private:
    typedef std::map<std::string, clENTRY, std::less<>> CONTENT;

    const clENTRY* Locate(KEY key, int pos) const;
    bool Delete(KEY key, int pos);
    bool Store(KEY key, clENTRY&& entry, int pos);

    CONTENT content;
};
