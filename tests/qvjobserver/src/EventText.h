#pragma once

// The seven job-server events as text: built from a kind and "field=value"
// words, and written back as one line of the same form. Field names are
// the IDL member names; PrinterStateChanged takes "state=N" and one
// "detail=TEXT" per state text, PrintingImageComplete one
// "ink=NAME:AMOUNT:UNITS" per ink (at most 16; inkCount follows them
// unless given).

#include "QvORB.hh"

#include <string>
#include <vector>

// False with error set for an unknown kind or field or a value that does
// not read as its field's type.
bool BuildEvent(const std::string& kind, const std::vector<std::string>& fields, CORBA::Any& event,
                CORBA::ULong& type, std::string& error);

// "Kind field=value ..." for an event of the seven kinds, else
// "unknown event".
std::string EventLine(const CORBA::Any& event);
