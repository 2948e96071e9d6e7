// The capability record as a value.

#include "DeviceCapabilityData.h"

#include <gtest/gtest.h>

namespace
{
// Puts something into each member set here and uses tag for the texts, so that two records with
// different tags differ in their keys as well as their values.
DeviceCapabilityData Filled(const char* tag)
{
    DeviceCapabilityData data;
    data.m_featureName = tag;
    data.m_printerState.state = QvORB::Adapter::STATE_PRINTING;
    data.m_printerState.statusDetails.length(1);
    data.m_printerState.statusDetails[0] = tag;
    data.m_shortPairs1[1] = 2;
    data.m_doublePairs2[1.5] = 2.5;
    data.m_featurePool[tag] = {"a", "b"};
    data.m_settings[tag] = "1";
    data.m_workspaces[3] = tag;
    data.m_readOnlyInfo["MediaLoader"] = "On";
    return data;
}
} // namespace

TEST(DeviceCapabilityDataTest, AFreshRecordCopiesAsEmpty)
{
    DeviceCapabilityData copy = Filled("old");
    // The target is filled first, so an assignment that skipped empty source members would leave
    // "old" texts behind for the checks below.
    copy = DeviceCapabilityData();
    EXPECT_EQ(copy.m_printerState.state, QvORB::Adapter::STATE_INIT);
    EXPECT_EQ(copy.m_printerState.statusDetails.length(), 0u);
    EXPECT_TRUE(copy.m_featurePool.empty());
    EXPECT_TRUE(copy.m_settings.empty());
    EXPECT_TRUE(copy.m_workspaces.empty());
    EXPECT_TRUE(copy.m_readOnlyInfo.empty());
    EXPECT_TRUE(copy.m_shortPairs1.empty());
    EXPECT_TRUE(copy.m_featureName.empty());
}

TEST(DeviceCapabilityDataTest, CopyingReplacesEverythingWithoutMerging)
{
    DeviceCapabilityData target = Filled("target");
    const DeviceCapabilityData source = Filled("source");
    target = source;
    EXPECT_EQ(target.m_featureName, "source");
    ASSERT_EQ(target.m_printerState.statusDetails.length(), 1u);
    EXPECT_STREQ(target.m_printerState.statusDetails[0].in(), "source");
    EXPECT_EQ(target.m_featurePool.size(), 1u);
    // One entry, and that one keyed "source", means the "target" key is gone; a merge would have
    // left two.
    EXPECT_EQ(target.m_featurePool.count("source"), 1u);
    EXPECT_EQ(target.m_settings.size(), 1u);
    // Both records use key 3, so here the value itself must be replaced; inserting would have kept
    // "target".
    EXPECT_EQ(target.m_workspaces.at(3), "source");
}
