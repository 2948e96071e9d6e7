#pragma once

// A minimal ticket over the base's values for tests of the parts that sit
// above the slots: get, multi-get, walk, set, multi-set, merge and clear.
// Counts the multi-sets it receives and can be told to refuse clearing.

#include "ticket/STicket.h"

class FakeTicket : public STICKET
{
public:
    FakeTicket()
        : STICKET(STICKET_WHOAMI(nullptr, TT_SINGLE, TI_SINGLE, nullptr, nullptr)),
          Interface(this, &Get, &GetMulti, &Walk, &Set, &SetMulti, &STICKET::MergeTicket, &Operation, nullptr,
                    nullptr, nullptr)
    {
    }

    HSTICKET_ACCESS GetInterface() override { return &Interface; }
    clTICKETNODE& Values() { return Root; }

    bool refuseClear = false;
    int multiSets = 0;

private:
    static FakeTicket& Self(HSTICKET h) { return *static_cast<FakeTicket*>(h); }
    static bool Get(HSTICKET h, KEY key, PARAM_TYPE type, void* value, int pos)
    {
        return Self(h).Root.GetParameter(key, type, value, pos);
    }
    static bool GetMulti(HSTICKET h, GETMULTIPAR* table) { return Self(h).Root.GetMultiParameter(table); }
    static bool Walk(HSTICKET h, PFN_SWALKACTION action, void* context, KEY baseKey, int depth)
    {
        return Self(h).Root.WalkParameter(action, context, baseKey, depth);
    }
    static bool Set(HSTICKET h, KEY key, PARAM_TYPE type, const void* value, int pos)
    {
        return Self(h).Root.SetParameter(key, type, value, pos);
    }
    static bool SetMulti(HSTICKET h, SETMULTIPAR* table)
    {
        ++Self(h).multiSets;
        return Self(h).Root.SetMultiParameter(table);
    }
    static bool Operation(HSTICKET h, STICKET_OP operation, void*)
    {
        return operation == STICKET_OP_CLEAR && !Self(h).refuseClear && Self(h).Root.Clear();
    }

    STICKET_ACCESS Interface;
};
