#pragma once

// The record in which one printer job event travels through the event
// monitor, with its media and ink consumption, colour verification results
// and ganged-job parts. Plain data, compiled inline into its users; a date
// of 0 seconds is not set.

#include "IJobEventReceipt.h"
#include "jdf/JDFTypes.h"

#include <wx/arrstr.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Media and ink consumption of a finished job. Owns its ink array: copies
// are deep, and setting the count again replaces the array.
class MediaInkInfo
{
public:
    struct Ink
    {
        std::wstring strName;
        double dConsumption = 0;
        double dWastage = 0;
    };

    MediaInkInfo() = default;
    MediaInkInfo(const MediaInkInfo& other) { *this = other; }
    ~MediaInkInfo() { delete[] pInks; }

    MediaInkInfo& operator=(const MediaInkInfo& other)
    {
        if (this == &other)
            return *this;
        nMediaWidth = other.nMediaWidth;
        nMediaHeight = other.nMediaHeight;
        nMediaThickness = other.nMediaThickness;
        dSheetsPrinted = other.dSheetsPrinted;
        dPrintedArea = other.dPrintedArea;
        dSheetsWasted = other.dSheetsWasted;
        dWasteArea = other.dWasteArea;
        dPrintedLength = other.dPrintedLength;
        dWasteLength = other.dWasteLength;
        strMediaName = other.strMediaName;
        strMediaType = other.strMediaType;
        strMediaProductID = other.strMediaProductID;
        nMediaUnit = other.nMediaUnit;
        SetInkCount(other.nInkCount);
        for (int32_t ink = 0; ink < nInkCount; ++ink)
            pInks[ink] = other.pInks[ink];
        return *this;
    }

    // Frees the inks and, for a count above 0, makes that many default ones.
    void SetInkCount(int count)
    {
        delete[] pInks;
        pInks = nullptr;
        nInkCount = count;
        if (count > 0)
            pInks = new Ink[count];
    }
    // The count as last set, also when it is 0 or negative.
    int GetInkCount() const { return nInkCount; }

    int32_t nMediaWidth = 0;     // points
    int32_t nMediaHeight = 0;    // points
    int32_t nMediaThickness = 0; // microns
    double dSheetsPrinted = 0;
    double dPrintedArea = 0;
    double dSheetsWasted = 0;
    double dWasteArea = 0;
    double dPrintedLength = 0;
    double dWasteLength = 0;
    std::wstring strMediaName;
    std::wstring strMediaType;
    std::wstring strMediaProductID;
    int32_t nMediaUnit = 0; // 2 roll, 3 sheet, else 0
    Ink* pInks = nullptr;
    int32_t nInkCount = 0;
};

// Colour verification results: up to two result sets, each with eleven
// values per key prefix.
class CVerificationData
{
public:
    uint32_t nResultMask = 0; // bit 0: first set present, bit 1: second
    bool bPassed = false;
    std::wstring strLabel1;
    std::wstring strCharacterizationData1;
    std::wstring strComparisionMethod1;
    std::wstring strDeltaEformat1;
    std::wstring strLabel2;
    std::wstring strCharacterizationData2;
    std::wstring strComparisionMethod2;
    std::wstring strDeltaEformat2;
    wxArrayString arrM1;
    wxArrayString arrT1;
    wxArrayString arrA1;
    wxArrayString arrM2;
    wxArrayString arrT2;
    wxArrayString arrA2;
};

// The parts of a ganged job.
class CDeviceGangedJobInfo
{
public:
    std::map<std::wstring, double> mapPartFractions; // queue entry id -> fraction
    double dRemainingFraction = 0;
    std::wstring strName;
};

// One job event. Assignment and copy construction carry every field but
// the amounts, the location and the operator (nGoodAmount ... strCostCenterID),
// which keep the target's values; AssignWhole carries those too.
class CDeviceJobEventInfo
{
public:
    CDeviceJobEventInfo() = default;
    CDeviceJobEventInfo(const CDeviceJobEventInfo& other) { *this = other; }

    CDeviceJobEventInfo& operator=(const CDeviceJobEventInfo& other)
    {
        if (this == &other)
            return *this;
        dtPrintStart = other.dtPrintStart;
        dtPrintEnd = other.dtPrintEnd;
        dtRipStart = other.dtRipStart;
        dtRipEnd = other.dtRipEnd;
        bPrintingProgress = other.bPrintingProgress;
        strJobID = other.strJobID;
        strJobPartID = other.strJobPartID;
        strQueueEntryID = other.strQueueEntryID;
        nDeviceJobStatus = other.nDeviceJobStatus;
        strStatusMsg = other.strStatusMsg;
        nPercentComplete = other.nPercentComplete;
        strColorMode = other.strColorMode;
        dResolutionX = other.dResolutionX;
        dResolutionY = other.dResolutionY;
        strSenderID = other.strSenderID;
        nDeleteMachineJob = other.nDeleteMachineJob;
        verificationData = other.verificationData;
        nCopyCount = other.nCopyCount;
        nTotalAmount = other.nTotalAmount;
        mediaInkInfo = other.mediaInkInfo;
        bJobEnded = other.bJobEnded;
        bReturnQueueEntry = other.bReturnQueueEntry;
        gangedJobInfo = other.gangedJobInfo;
        bGangedJob = other.bGangedJob;
        receipt = other.receipt;
        return *this;
    }

    // Copies every field, the amounts, location and operator included.
    void AssignWhole(const CDeviceJobEventInfo& other)
    {
        *this = other;
        nGoodAmount = other.nGoodAmount;
        nWasteAmount = other.nWasteAmount;
        strLocation = other.strLocation;
        strFamilyName = other.strFamilyName;
        strPersonalID = other.strPersonalID;
        strRoles = other.strRoles;
        strShift = other.strShift;
        strCostCenterID = other.strCostCenterID;
    }

    JDF::MyDate dtPrintStart;
    JDF::MyDate dtPrintEnd;
    JDF::MyDate dtRipStart;
    JDF::MyDate dtRipEnd;
    bool bPrintingProgress = false;
    std::wstring strJobID;
    std::wstring strJobPartID;
    std::wstring strQueueEntryID;
    int32_t nDeviceJobStatus = -1; // printer job status, -1 not set
    std::wstring strStatusMsg;
    int32_t nPercentComplete = 0;
    std::wstring strColorMode;
    double dResolutionX = 0;
    double dResolutionY = 0;
    std::wstring strSenderID;
    int32_t nDeleteMachineJob = 0; // not 0: the close task deletes the printer job
    CVerificationData verificationData;
    int32_t nCopyCount = 0;
    int32_t nTotalAmount = 0;
    int32_t nGoodAmount = 0;
    int32_t nWasteAmount = 0;
    std::wstring strLocation;
    std::wstring strFamilyName;
    std::wstring strPersonalID;
    std::wstring strRoles;
    std::wstring strShift;
    std::wstring strCostCenterID;
    MediaInkInfo mediaInkInfo;
    bool bJobEnded = false;
    bool bReturnQueueEntry = false;
    CDeviceGangedJobInfo gangedJobInfo;
    bool bGangedJob = false;
    // Told once the event was applied or kept on disk; null when its sender
    // needs no word.
    std::shared_ptr<IJobEventReceipt> receipt;
};
