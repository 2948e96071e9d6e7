#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JMFAnswers.h"

namespace JDF
{

// Elements that status signals are made of, besides DeviceInfo.

// Accounting details of a job phase.
class JDFMISDetails : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFMISDetails, L"MISDetails")

public:
    enum EnumCostType
    {
        CostType_Unknown, CostType_Chargeable, CostType_NonChargeable
    };
    enum EnumWorkType
    {
        WorkType_Unknown, WorkType_Original, WorkType_Alteration, WorkType_Rework
    };

    EnumCostType GetCostType() const;
    void SetCostType(EnumCostType type);
    JDFDeviceInfo::EnumDeviceOperationMode GetDeviceOperationMode() const;
    void SetDeviceOperationMode(JDFDeviceInfo::EnumDeviceOperationMode mode);
    EnumWorkType GetWorkType() const;
    void SetWorkType(EnumWorkType type);
};

// What a device does for one job, inside a DeviceInfo.
class JDFJobPhase : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFJobPhase, L"JobPhase")

public:
    // Makes the element ready to be filled (nothing is required of it yet).
    void init() { RequireNotNull(); }
    void SetJobID(const WString& id) { SetAttribute(L"JobID", id); }
    void SetJobPartID(const WString& id) { SetAttribute(L"JobPartID", id); }
    void SetQueueEntryID(const WString& id) { SetAttribute(L"QueueEntryID", id); }
    // The node status of the job; a number outside the list writes nothing.
    EnumStatus GetStatus() const;
    void SetStatus(EnumStatus status);
    void SetStatusDetails(const WString& details) { SetAttribute(L"StatusDetails", details); }
    void SetTotalAmount(double amount) { SetRealAttribute(L"TotalAmount", amount); }
    void SetPercentCompleted(double percent) { SetRealAttribute(L"PercentCompleted", percent); }
    JDFMISDetails AppendMISDetails() { return AppendElement(L"MISDetails"); }
};

// A DeviceInfo's new JobPhase.
inline JDFJobPhase AppendJobPhase(JDFDeviceInfo& deviceInfo)
{
    return JDFJobPhase(deviceInfo.AppendElement(L"JobPhase"));
}

} // namespace JDF
