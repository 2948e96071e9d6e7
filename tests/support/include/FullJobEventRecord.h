/*
 * Builds one printer job event record with known values and checks copies of it against those same
 * values. FullRecord supplies the source, and a test copies or assigns it and passes the result to
 * both check functions. ExpectCarriedFields compares with literals that repeat those in
 * FullRecord, so a value changed in one must be changed in the other. ExpectKeptFields takes its
 * expected values from the caller, because those fields depend on the target of the copy and not
 * just on the source.
 */
#pragma once

// A printer job event record with every field away from its default, and
// the checks of a copy of it. Link the target testhelpers.

#include "DeviceJobEventInfo.h"

#include <gtest/gtest.h>

namespace FullJobEventRecord
{
// A record in which every field differs from its default.
inline CDeviceJobEventInfo FullRecord()
{
    CDeviceJobEventInfo record;
    // Four different times, so a copy that mixes up start and end or print and rip shows: 100 here
    // must come back as 100 from GetSecondsSince1970.
    record.dtPrintStart = JDF::MyDate(100);
    record.dtPrintEnd = JDF::MyDate(200);
    record.dtRipStart = JDF::MyDate(300);
    record.dtRipEnd = JDF::MyDate(400);
    record.bPrintingProgress = true;
    record.strJobID = L"job";
    record.strJobPartID = L"part";
    record.strQueueEntryID = L"qe-7";
    record.nDeviceJobStatus = 11;
    record.strStatusMsg = L"printed";
    record.nPercentComplete = 100;
    record.strColorMode = L"CMYK";
    record.dResolutionX = 720;
    record.dResolutionY = 360;
    record.strSenderID = L"sender";
    record.nDeleteMachineJob = 1;
    record.verificationData.nResultMask = 3;
    record.verificationData.bPassed = true;
    record.verificationData.strLabel1 = L"label";
    record.verificationData.arrM1.Add(L"1.5");
    record.nCopyCount = 6;
    record.nTotalAmount = 6;
    // The amounts from here and the strings from strLocation to strCostCenterID are the ones
    // ExpectKeptFields checks, not ExpectCarriedFields.
    record.nGoodAmount = 25;
    record.nWasteAmount = 2;
    record.strLocation = L"Hall A";
    record.strFamilyName = L"Smith";
    record.strPersonalID = L"42";
    record.strRoles = L"Operator";
    record.strShift = L"Night";
    record.strCostCenterID = L"CC1";
    record.mediaInkInfo.strMediaName = L"Vinyl";
    record.mediaInkInfo.nMediaUnit = 2;
    // The count is set before the ink is written at index 0.
    record.mediaInkInfo.SetInkCount(1);
    record.mediaInkInfo.pInks[0] = {L"Cyan", 1.5, 0.5};
    record.bJobEnded = true;
    record.bReturnQueueEntry = true;
    record.gangedJobInfo.mapPartFractions[L"qe-8"] = 0.25;
    record.gangedJobInfo.dRemainingFraction = 0.75;
    record.gangedJobInfo.strName = L"gang";
    record.bGangedJob = true;
    return record;
}

// The fields that assignment and copy construction carry over.
inline void ExpectCarriedFields(const CDeviceJobEventInfo& copy)
{
    EXPECT_EQ(copy.dtPrintStart.GetSecondsSince1970(), 100);
    EXPECT_EQ(copy.dtPrintEnd.GetSecondsSince1970(), 200);
    EXPECT_EQ(copy.dtRipStart.GetSecondsSince1970(), 300);
    EXPECT_EQ(copy.dtRipEnd.GetSecondsSince1970(), 400);
    EXPECT_TRUE(copy.bPrintingProgress);
    EXPECT_EQ(copy.strJobID, L"job");
    EXPECT_EQ(copy.strJobPartID, L"part");
    EXPECT_EQ(copy.strQueueEntryID, L"qe-7");
    EXPECT_EQ(copy.nDeviceJobStatus, 11);
    EXPECT_EQ(copy.strStatusMsg, L"printed");
    EXPECT_EQ(copy.nPercentComplete, 100);
    EXPECT_EQ(copy.strColorMode, L"CMYK");
    EXPECT_EQ(copy.dResolutionX, 720);
    EXPECT_EQ(copy.dResolutionY, 360);
    EXPECT_EQ(copy.strSenderID, L"sender");
    EXPECT_EQ(copy.nDeleteMachineJob, 1);
    EXPECT_EQ(copy.verificationData.nResultMask, 3u);
    EXPECT_TRUE(copy.verificationData.bPassed);
    EXPECT_EQ(copy.verificationData.strLabel1, L"label");
    // ASSERT ends this function when the count is wrong, so element 0 is not read from an empty
    // array; the calling test itself goes on.
    ASSERT_EQ(copy.verificationData.arrM1.GetCount(), 1u);
    EXPECT_EQ(copy.verificationData.arrM1[0], L"1.5");
    EXPECT_EQ(copy.nCopyCount, 6);
    EXPECT_EQ(copy.nTotalAmount, 6);
    EXPECT_EQ(copy.mediaInkInfo.strMediaName, L"Vinyl");
    EXPECT_EQ(copy.mediaInkInfo.nMediaUnit, 2);
    ASSERT_EQ(copy.mediaInkInfo.GetInkCount(), 1);
    EXPECT_EQ(copy.mediaInkInfo.pInks[0].strName, L"Cyan");
    EXPECT_TRUE(copy.bJobEnded);
    EXPECT_TRUE(copy.bReturnQueueEntry);
    // The copy is const, so the entry is read with at, which does not insert a missing key.
    EXPECT_EQ(copy.gangedJobInfo.mapPartFractions.at(L"qe-8"), 0.25);
    EXPECT_EQ(copy.gangedJobInfo.dRemainingFraction, 0.75);
    EXPECT_EQ(copy.gangedJobInfo.strName, L"gang");
    EXPECT_TRUE(copy.bGangedJob);
}

// Expected values for ExpectKeptFields, usually filled by position: {25, 2, L"Hall A", ...}
// describes what FullRecord sets. The six texts share one type, so a wrong order still compiles.
// The pointers are not owned and must outlive the check.
struct SKeptFields
{
    int good, waste;
    const wchar_t *location, *familyName, *personalId, *roles, *shift, *costCenter;
};

inline void ExpectKeptFields(const CDeviceJobEventInfo& copy, const SKeptFields& kept)
{
    EXPECT_EQ(copy.nGoodAmount, kept.good);
    EXPECT_EQ(copy.nWasteAmount, kept.waste);
    EXPECT_EQ(copy.strLocation, kept.location);
    EXPECT_EQ(copy.strFamilyName, kept.familyName);
    EXPECT_EQ(copy.strPersonalID, kept.personalId);
    EXPECT_EQ(copy.strRoles, kept.roles);
    EXPECT_EQ(copy.strShift, kept.shift);
    EXPECT_EQ(copy.strCostCenterID, kept.costCenter);
}
} // namespace FullJobEventRecord
