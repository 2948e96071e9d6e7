/*
 * Turns the printer's state number into the word and the three JDF device values that describe it.
 * PrinterStateInfo looks the number up in a constant table and GetExtraDeviceStatus passes on the
 * word alone. A number beyond the table gets one shared fallback entry, and the lost link has an
 * entry of its own. The references returned point at constants of this translation unit, so
 * callers may keep them and must not free them.
 */
#include "PrinterStates.h"

#include "jdf/JMFAnswers.h"

namespace
{
using Info = JDF::JDFDeviceInfo;

// A row's position is its state number, so rows may not be sorted or inserted in the middle: value
// 0 is Init, 3 is Printing, 15 is Setup. The words go out as they are spelled here, and a test
// compares them letter for letter.
const SPrinterStateInfo STATES[] = {
    {L"Init", Info::DeviceStatus_Setup, Info::DeviceCondition_OffLine, Info::DeviceOperationMode_NonProductive},
    {L"Ready", Info::DeviceStatus_Idle, Info::DeviceCondition_OK, Info::DeviceOperationMode_NonProductive},
    {L"Purging", Info::DeviceStatus_Setup, Info::DeviceCondition_OffLine, Info::DeviceOperationMode_NonProductive},
    {L"Printing", Info::DeviceStatus_Running, Info::DeviceCondition_OK, Info::DeviceOperationMode_Productive},
    {L"Mechanical Test", Info::DeviceStatus_Setup, Info::DeviceCondition_OffLine,
     Info::DeviceOperationMode_NonProductive},
    {L"Sleeping", Info::DeviceStatus_Stopped, Info::DeviceCondition_NeedsAttention,
     Info::DeviceOperationMode_NonProductive},
    {L"Error", Info::DeviceStatus_Down, Info::DeviceCondition_Failure, Info::DeviceOperationMode_NonProductive},
    {L"Maintenace", Info::DeviceStatus_Cleanup, Info::DeviceCondition_OffLine, Info::DeviceOperationMode_Maintenance},
    {L"Wiping", Info::DeviceStatus_Cleanup, Info::DeviceCondition_OffLine, Info::DeviceOperationMode_Maintenance},
    {L"Shutdown", Info::DeviceStatus_Down, Info::DeviceCondition_Failure, Info::DeviceOperationMode_NonProductive},
    {L"Door Open", Info::DeviceStatus_Down, Info::DeviceCondition_Failure, Info::DeviceOperationMode_NonProductive},
    {L"Media Setup", Info::DeviceStatus_Setup, Info::DeviceCondition_OffLine, Info::DeviceOperationMode_NonProductive},
    {L"Paused", Info::DeviceStatus_Stopped, Info::DeviceCondition_NeedsAttention,
     Info::DeviceOperationMode_NonProductive},
    {L"Clearing", Info::DeviceStatus_Cleanup, Info::DeviceCondition_OffLine, Info::DeviceOperationMode_Maintenance},
    {L"Waiting for User Input", Info::DeviceStatus_Setup, Info::DeviceCondition_OffLine,
     Info::DeviceOperationMode_NonProductive},
    {L"Setup", Info::DeviceStatus_Setup, Info::DeviceCondition_OffLine, Info::DeviceOperationMode_NonProductive},
};

const SPrinterStateInfo UNKNOWN = {L"Unknown", Info::DeviceStatus_Unknown, Info::DeviceCondition_Unknown,
                                   Info::DeviceOperationMode_Unknown};
// No state number leads here; the entry is reached through LinkLostStateInfo alone, and its word
// is empty.
const SPrinterStateInfo LINK_LOST = {L"", Info::DeviceStatus_Down, Info::DeviceCondition_OffLine,
                                     Info::DeviceOperationMode_NonProductive};
} // namespace

const SPrinterStateInfo& LinkLostStateInfo()
{
    return LINK_LOST;
}

const SPrinterStateInfo& PrinterStateInfo(QvORB::Adapter::PrinterStateEnum state)
{
    // The unsigned index lets one comparison cover both ends: a negative number becomes a huge one
    // and gets UNKNOWN, just as 16 does with sixteen rows.
    const auto index = static_cast<size_t>(state);
    return index < sizeof STATES / sizeof STATES[0] ? STATES[index] : UNKNOWN;
}

std::wstring GetExtraDeviceStatus(QvORB::Adapter::PrinterStateEnum state)
{
    return PrinterStateInfo(state).word;
}
