/*
 * Turns the notifications of a container into text that a test can compare. Each callback recovers
 * the receiver from the handle and appends a line to calls, which a test reads directly or fetches
 * and empties with Take. The handle is the receiver's own address, so the object must neither move
 * nor be copied while its table is in use.
 */
#pragma once

// A notification receiver for tests: its MTICKET_NOTIFICATION table records
// every call as one line of text.
//   "set 3/7 Key=v@-1"    a single set (value shown for ints and strings)
//   "multi 3/7 A=1@-1 B=x@0"
//   "op 3/7 105 [A P*]"   an operation; the option of a create-clear as keys,
//                         of a create-notification as "hops=N", a null one as "-"

#include "ticket/ContainerTables.h"

#include <string>
#include <vector>

class RecordingReceiver
{
public:
    // The receiver is not a container. Its address is passed as a handle that only Self may turn
    // back into an object.
    RecordingReceiver()
        : table(reinterpret_cast<HMTICKET>(this), false, &Set, &SetMulti, &Operation, nullptr, nullptr, nullptr,
                nullptr)
    {
    }

    HMTICKET_NOTIFICATION Table() const { return &table; }
    // The swap leaves calls empty, so the next Take returns only the lines recorded since.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    // Makes Operation throw before it records anything; set and multi-set calls are still
    // recorded.
    bool throwOnOperation = false;

private:
    static RecordingReceiver& Self(HMTICKET h) { return *reinterpret_cast<RecordingReceiver*>(h); }
    static std::string Where(TICKET_TYPE type, TICKET_ID id) { return std::to_string(type) + "/" + std::to_string(id); }
    // The type decides how value is read, so it must match the data. A deletion never touches the
    // pointer, and neither does a type shown as "?". Doubles are cut to whole numbers: 2.9 is
    // shown as "2".
    static std::string Value(PARAM_TYPE type, const void* value)
    {
        switch (type)
        {
        case PT_NULL:
            return "DEL";
        case PT_INT:
            return std::to_string(*static_cast<const int*>(value));
        case PT_DOUBLE:
            return std::to_string(static_cast<int>(*static_cast<const double*>(value)));
        case PT_STRING:
            return static_cast<const char*>(value);
        default:
            return "?";
        }
    }
    static std::string Row(KEY key, PARAM_TYPE type, const void* value, int pos)
    {
        return std::string(key) + "=" + Value(type, value) + "@" + std::to_string(pos);
    }
    static bool Set(HMTICKET h, TICKET_TYPE type, TICKET_ID id, KEY key, PARAM_TYPE paramType, const void* value,
                    int pos)
    {
        Self(h).calls.push_back("set " + Where(type, id) + " " + Row(key, paramType, value, pos));
        return true;
    }
    static bool SetMulti(HMTICKET h, TICKET_TYPE type, TICKET_ID id, SETMULTIPAR* rows)
    {
        std::string line = "multi " + Where(type, id);
        // A null key ends the table, so a table with just that row gives "multi 3/7" and nothing
        // more.
        for (const SETMULTIPAR* row = rows; row->key != nullptr; ++row)
            line += " " + Row(row->key, row->paramType, row->value, row->pos);
        Self(h).calls.push_back(line);
        return true;
    }
    static bool Operation(HMTICKET h, TICKET_TYPE type, TICKET_ID id, TICKET_OP op, void* option)
    {
        if (Self(h).throwOnOperation)
            throw "receiver fails";
        std::string line = "op " + Where(type, id) + " " + std::to_string(op.GetInt());
        if (option == nullptr)
            line += " -";
        else if (op.GetInt() == MTICKET_OP_CREATE_NOTIF)
            line += " hops=" + std::to_string(*static_cast<int*>(option));
        else if (op.GetInt() == MTICKET_OP_CREATE_CLEAR)
        {
            line += " [";
            // Only the first key has the same address as option, which puts blanks between the
            // keys but none after the bracket.
            for (const KEY* key = static_cast<const KEY*>(option); *key != nullptr; ++key)
                line += (key == option ? "" : " ") + std::string(*key);
            line += "]";
        }
        Self(h).calls.push_back(line);
        return true;
    }

    // Table() hands out this member's address, which is valid only as long as the receiver lives.
    MTICKET_NOTIFICATION table;
};
