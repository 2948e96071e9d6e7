/*
 * Checks how the event records behave as values: what a new one holds, what a copy takes along or
 * leaves behind, and who owns the ink array. It also pins the order of the CDevice constructor's
 * arguments and the refusals of the data provider bridge. The filled record and the two field
 * comparisons come from FullJobEventRecord: one compares the fields a plain copy carries, the
 * other the eight it leaves alone. The tests share no state and can run in any order.
 */
#include "DeviceEventInfo.h"
#include "DeviceJobEventInfo.h"
#include "EventDataProviderBridge.h"
#include "FullJobEventRecord.h"

#include <gtest/gtest.h>

#include <memory>

using namespace FullJobEventRecord;

TEST(EventRecordsTest, NewRecordsHoldTheirDefaults)
{
    const CDeviceJobEventInfo job;
    // The status starts at -1 while the amounts start at 0, so a new record differs from one whose
    // status was set to 0.
    EXPECT_EQ(job.nDeviceJobStatus, -1);
    EXPECT_EQ(job.nDeleteMachineJob, 0);
    for (const JDF::MyDate* date : {&job.dtPrintStart, &job.dtPrintEnd, &job.dtRipStart, &job.dtRipEnd})
        EXPECT_EQ(date->GetSecondsSince1970(), 0);
    for (const std::wstring* text : {&job.strJobID, &job.strJobPartID, &job.strQueueEntryID, &job.strStatusMsg,
                                     &job.strColorMode, &job.strSenderID, &job.strLocation, &job.strFamilyName,
                                     &job.strPersonalID, &job.strRoles, &job.strShift, &job.strCostCenterID})
        EXPECT_TRUE(text->empty());
    for (int amount : {job.nPercentComplete, job.nCopyCount, job.nTotalAmount, job.nGoodAmount, job.nWasteAmount})
        EXPECT_EQ(amount, 0);
    for (bool flag : {job.bPrintingProgress, job.bJobEnded, job.bReturnQueueEntry, job.bGangedJob})
        EXPECT_FALSE(flag);
    EXPECT_EQ(job.mediaInkInfo.pInks, nullptr);
    EXPECT_EQ(job.mediaInkInfo.GetInkCount(), 0);
    EXPECT_EQ(job.verificationData.nResultMask, 0u);
    EXPECT_TRUE(job.verificationData.arrA2.IsEmpty());
    EXPECT_TRUE(job.gangedJobInfo.mapPartFractions.empty());

    const CDeviceEventInfo device;
    EXPECT_EQ(device.nDeviceCondition, -1);
    EXPECT_EQ(device.nDeviceOperationMode, -1);
    EXPECT_EQ(device.nDeviceStatus, -1);
    EXPECT_TRUE(device.strDeviceID.empty() && device.strDevCaps.empty() && device.strStatusMsg.empty()
                && device.strExtraDeviceStatus.empty());
}

TEST(EventRecordsTest, CopiesCarryAllButAmountsLocationAndOperator)
{
    const CDeviceJobEventInfo source = FullRecord();
    // The fields a plain copy leaves alone, in this order: good amount, waste amount, location,
    // family name, personal id, roles, shift, cost center.
    const SKeptFields defaults{0, 0, L"", L"", L"", L"", L"", L""};

    const CDeviceJobEventInfo constructed(source);
    ExpectCarriedFields(constructed);
    ExpectKeptFields(constructed, defaults);

    // The target gets values of its own first. With an empty target, fields left alone could not
    // be told from fields that were cleared.
    CDeviceJobEventInfo assigned;
    assigned.nGoodAmount = 9;
    assigned.nWasteAmount = 8;
    assigned.strLocation = L"Hall B";
    assigned.strFamilyName = L"Jones";
    assigned.strPersonalID = L"7";
    assigned.strRoles = L"Lead";
    assigned.strShift = L"Day";
    assigned.strCostCenterID = L"CC2";
    assigned = source;
    ExpectCarriedFields(assigned);
    ExpectKeptFields(assigned, {9, 8, L"Hall B", L"Jones", L"7", L"Lead", L"Day", L"CC2"});

    CDeviceJobEventInfo whole;
    // Unlike the copy constructor and operator=, AssignWhole takes the amounts, location and
    // operator along too: 25 and 2 arrive here.
    whole.AssignWhole(source);
    ExpectCarriedFields(whole);
    ExpectKeptFields(whole, {25, 2, L"Hall A", L"Smith", L"42", L"Operator", L"Night", L"CC1"});

    CDeviceJobEventInfo self = FullRecord();
    // Assigning a record to itself has to leave both groups of fields as they were.
    self = *&self;
    ExpectCarriedFields(self);
    ExpectKeptFields(self, {25, 2, L"Hall A", L"Smith", L"42", L"Operator", L"Night", L"CC1"});
}

TEST(EventRecordsTest, SetInkCountReplacesTheArrayAndKeepsTheCountGiven)
{
    // The cases run on one object, so each starts from the state the last one left: 3 to 0 drops
    // the array, -1 is kept as the count without an array, and the last 3 builds a new array from
    // none.
    const struct
    {
        int count;
        bool hasArray;
    } cases[] = {{3, true}, {0, false}, {-1, false}, {3, true}};
    MediaInkInfo media;
    for (const auto& c : cases)
    {
        media.SetInkCount(c.count);
        EXPECT_EQ(media.GetInkCount(), c.count);
        EXPECT_EQ(media.pInks != nullptr, c.hasArray) << c.count;
        for (int ink = 0; ink < c.count; ++ink)
            EXPECT_TRUE(media.pInks[ink].strName.empty() && media.pInks[ink].dConsumption == 0
                        && media.pInks[ink].dWastage == 0);
    }
}

TEST(EventRecordsTest, MediaCopiesOwnTheirInks)
{
    MediaInkInfo three;
    three.SetInkCount(3);
    three.pInks[0] = {L"Cyan", 1, 0.1};
    three.pInks[1] = {L"Magenta", 2, 0.2};
    three.pInks[2] = {L"Yellow", 3, 0.3};

    // The target starts with a larger array, so the assignment has to bring the count down from 5
    // to 3 as well as copy the inks.
    MediaInkInfo five;
    five.SetInkCount(5);
    five = three;
    ASSERT_EQ(five.GetInkCount(), 3);
    // With one array in both objects, a change or release through one would reach the other.
    ASSERT_NE(five.pInks, three.pInks);
    EXPECT_EQ(five.pInks[1].strName, L"Magenta");
    EXPECT_EQ(five.pInks[2].dConsumption, 3);
    EXPECT_EQ(five.pInks[2].dWastage, 0.3);

    auto copy = std::make_unique<MediaInkInfo>(three);
    three.pInks[0].strName = L"Black";
    three.SetInkCount(0); // frees the source's array: the copy must not share it
    ASSERT_EQ(copy->GetInkCount(), 3);
    EXPECT_EQ(copy->pInks[0].strName, L"Cyan");

    MediaInkInfo none;
    *copy = none;
    // Assigning an empty record has to drop the three inks the copy held, not keep the old array
    // beside a count of 0.
    EXPECT_EQ(copy->GetInkCount(), 0);
    EXPECT_EQ(copy->pInks, nullptr);
    *copy = *copy;
    EXPECT_EQ(copy->GetInkCount(), 0);
}

// The server type is the sixth argument, between the password and the serial number. The filled
// device uses a different value for each argument, so two swapped ones would show.
TEST(EventRecordsTest, DeviceTakesTheServerTypeAfterTheLoginTexts)
{
    const CDevice bare(L"dev-1", -1, L"", L"", L"", -1, L"", L"");
    EXPECT_EQ(bare.strDeviceID, L"dev-1");
    EXPECT_EQ(bare.nDeviceIndex, -1);
    EXPECT_EQ(bare.nServerType, -1);
    EXPECT_TRUE(bare.strDevCaps.empty() && bare.strServerName.empty() && bare.strLoginUserName.empty()
                && bare.strLoginPassword.empty() && bare.strSerialNo.empty() && bare.strVersion.empty());

    CDevice full(L"dev-2", 1, L"server", L"user", L"secret", 5, L"0", L"3.1");
    const CDevice copy = full;
    EXPECT_EQ(copy.nDeviceIndex, 1);
    EXPECT_EQ(copy.strServerName, L"server");
    EXPECT_EQ(copy.strLoginUserName, L"user");
    EXPECT_EQ(copy.strLoginPassword, L"secret");
    EXPECT_EQ(copy.nServerType, 5);
    EXPECT_EQ(copy.strSerialNo, L"0");
    EXPECT_EQ(copy.strVersion, L"3.1");
}

TEST(EventRecordsTest, DataProviderBridgeAnswersFalseToEveryQuery)
{
    CEventDataProviderBridge bridge;
    IEventProcessorDataprovider& provider = bridge;
    // Starts at a value other than 0, so that a write by GetJobQId would show: a refused query has
    // to leave the output alone.
    int queueEntryId = 17;
    for (const wchar_t* id : {L"", L"qe-1"})
    {
        EXPECT_FALSE(provider.IsJobExisting(id, 0));
        EXPECT_FALSE(provider.ChangeJobDeviceIndex(id, 1));
        EXPECT_FALSE(provider.GetJobQId(id, 1, &queueEntryId));
        EXPECT_FALSE(provider.UpdateDeviceJobId(3, id));
    }
    EXPECT_FALSE(provider.IsDeviceConfigured(0));
    EXPECT_EQ(queueEntryId, 17);
}
