#pragma once

// The printer's states (QvORB::Adapter::PrinterStateEnum) as JDF sees them:
// a one-word state text and the JDF device status, condition and operation
// mode.

#include "QvORB.hh"
#include "jdf/JMFAnswers.h"

#include <string>

struct SPrinterStateInfo
{
    const wchar_t* word;
    JDF::JDFDeviceInfo::EnumDeviceStatus deviceStatus;
    JDF::JDFDeviceInfo::EnumDeviceCondition deviceCondition;
    JDF::JDFDeviceInfo::EnumDeviceOperationMode deviceOperationMode;
};

// States from 16 on give "Unknown" and 0 for the three numbers.
const SPrinterStateInfo& PrinterStateInfo(QvORB::Adapter::PrinterStateEnum state);
// A printer its job server cannot reach: Down, OffLine and NonProductive,
// without a word.
const SPrinterStateInfo& LinkLostStateInfo();
// The state's word ("Maintenace" as the printer spells it).
std::wstring GetExtraDeviceStatus(QvORB::Adapter::PrinterStateEnum state);
