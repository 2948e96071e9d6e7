#pragma once

// The printer adapter's factories, exported by libprintbridge under their
// typed (mangled) names. Callers reach them through the machine object
// creator, never by linking libprintbridge.

class IMachine;
class IJDFToJobConverter;
class IJobEventInterpreter;
class IDeviceEventInterpreter;

// The one machine object of the process, made on the first call; the name
// is not read. Deleting it lets the next call make a fresh one.
IMachine* CreateMarloMachine(const wchar_t* serverName);
// A new object on every call; the caller deletes it.
IJDFToJobConverter* CreateJDFToMarloJobConverter();
IJobEventInterpreter* CreateMarloJobInterpreter();
IDeviceEventInterpreter* CreateMarloDeviceInterpreter();
