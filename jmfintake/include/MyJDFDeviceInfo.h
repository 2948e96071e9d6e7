#pragma once

#include "TableRecords.h"

#include "jdf/JDFJMF.h"

// A DeviceInfo element described by a DEVICE row.
class CMyJDFDeviceInfo : public JDF::JDFDeviceInfo
{
public:
    explicit CMyJDFDeviceInfo(const JDF::JDFDeviceInfo& element) : JDF::JDFDeviceInfo(element) {}

    // The row's state (SetDeviceState), the ModuleStatus, then either the
    // row's stored capabilities (DEVCAPS, a DeviceInfo document merged into
    // this element, the row's state set again over the one it stored) when
    // the query's ID was registered as a JMF recipient, or a Device child of
    // type "QZ" (its JMFURL only when the row has one).
    // 0; -1 after an exception of the JDF library (what was set stays).
    int GetJDFDeviceInfo(const JDF::JDFMessage& query, const DeviceTableRecord& row);
    // DeviceCondition and DeviceOperationMode when the row sets them (not
    // 0), DeviceStatus (Unknown for a STATUS outside 0 to 6), StatusDetails.
    void SetDeviceState(const DeviceTableRecord& row);
    // Appends the ModuleStatus: ModuleIndex DEVINDEX, ModuleType "Printer"
    // and DeviceStatus (Unknown for a STATUS outside 0 to 6). 0; -1 after an
    // exception of the JDF library.
    int GetModuleStateInDeviceInfo(const DeviceTableRecord& row);
};
