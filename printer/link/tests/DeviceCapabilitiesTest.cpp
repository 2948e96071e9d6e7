// The capability record as the adapter manager refills it from devices
// the job-server double is scripted with.

#include "DefaultDevice.h"
#include "LogCapture.h"
#include "QvAdapterManager.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Pairs = std::initializer_list<std::pair<const char*, const char*>>;
using Values = std::vector<std::string>;

// Builds a device whose state is STATE_PRINTING with the details "A" and "B", unlike
// DefaultDevice, whose state reads back as STATE_READY. A test can thus tell from the state which
// device filled the record. Members not set here keep their value-initialized contents.
QvORB::Adapter::MarloDevice Device(Pairs featurePool, Pairs settings = {}, Pairs workspaces = {})
{
    QvORB::Adapter::MarloDevice device{};
    device.currentState.state = QvORB::Adapter::STATE_PRINTING;
    device.currentState.statusDetails.length(2);
    device.currentState.statusDetails[0] = "A";
    device.currentState.statusDetails[1] = "B";
    device.featurePool = StringPairs(featurePool);
    device.settings = StringPairs(settings);
    device.workspaces = StringPairs(workspaces);
    return device;
}

// The manager is created anew and logged in for each test, after the double has been reset, so no
// record or scripted failure carries over.
class DeviceCapabilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
        manager = CQvAdapterManager::GetInstance();
        ASSERT_TRUE(manager->Login());
    }

    void TearDown() override { CQvAdapterManager::DeleteInstance(); }

    // Refills from device answered with code; the record afterwards.
    DeviceCapabilityData Refill(const QvORB::Adapter::MarloDevice& device, CORBA::Long code, bool& refilled)
    {
        // The device has to be scripted before SetDevCapsData, which fetches it from the double.
        control->setDeviceCapability(device, code);
        refilled = manager->SetDevCapsData();
        DeviceCapabilityData caps;
        // Copies the record out whether or not the refill succeeded, so that tests can also see
        // what a failed one left behind.
        manager->GetDevCapsData(caps);
        return caps;
    }

    QvJobServerDouble::Control_var control;
    std::shared_ptr<CQvAdapterManager> manager;
};
} // namespace

// The cases run one after the other on the same manager. As whole maps are compared, entries left
// over from the previous case would show up as a failure.
TEST_F(DeviceCapabilitiesTest, ScriptedDevicesFillTheRecord)
{
    const struct
    {
        const char* name;
        QvORB::Adapter::MarloDevice device;
        std::function<void(const DeviceCapabilityData&)> check;
    } cases[] = {
        {"workspaces by number, a text that is no number under 0, the first of a key",
         Device({}, {}, {{"2", "Production"}, {"1", "Default"}, {"x", "Bad"}, {"y", "Worse"}, {"1", "Again"}}),
         [](const DeviceCapabilityData& caps) {
             // "x" and "y" are no numbers and both become 0, where "Bad" came first and stays.
             // "Again" loses to "Default" in the same way, because 1 is already taken.
             EXPECT_EQ(caps.m_workspaces, (std::map<int, std::string>{{0, "Bad"}, {1, "Default"}, {2, "Production"}}));
         }},
        {"runs of a feature, a name that comes back is dropped",
         Device({{"ShutterMode", "none"}, {"ShutterMode", "single"}, {"Smoothing", "light"}, {"ShutterMode", "post"}}),
         [](const DeviceCapabilityData& caps) {
             // "none" and "single" form the first run of ShutterMode, and Smoothing ends it. When
             // ShutterMode returns with "post" its key already exists, so that value is not added
             // to the pool.
             EXPECT_EQ(caps.m_featurePool,
                       (std::map<std::string, Values>{{"ShutterMode", {"none", "single"}}, {"Smoothing", {"light"}}}));
             // The name and value fields hold the last pair read, even though that pair was
             // dropped from the map.
             EXPECT_EQ(caps.m_featureName, "ShutterMode");
             EXPECT_EQ(caps.m_featureValue, "post");
         }},
        {"settings keep the first value", Device({}, {{"Workspace", "1"}, {"DefaultCopies", "2"}, {"Workspace", "5"}}),
         [](const DeviceCapabilityData& caps) {
             // Workspace comes as "1" and then "5". The map keeps "1", while the last-read fields
             // below show "5".
             EXPECT_EQ(caps.m_settings, (std::map<std::string, std::string>{{"DefaultCopies", "2"}, {"Workspace", "1"}}));
             EXPECT_EQ(caps.m_settingName, "Workspace");
             EXPECT_EQ(caps.m_settingValue, "5");
         }},
        {"read-only facts compare exactly",
         Device({{"VariableDropSupported", "1"}, {"LoaderUsing", "True"}, {"TransitionUsing", "true"}}),
         [](const DeviceCapabilityData& caps) {
             // Only the exact text "true" gives "On": "True" in LoaderUsing leaves MediaLoader at
             // "Off", while "true" in TransitionUsing sets MediaStacker to "On".
             EXPECT_EQ(caps.m_readOnlyInfo, (std::map<std::string, std::string>{{"MediaLoader", "Off"},
                                                                                {"MediaStacker", "On"},
                                                                                {"VariableDropSupported", "Yes"}}));
         }},
        {"facts of absent features are not written", Device({{"VariableDropSupported", "2"}}),
         [](const DeviceCapabilityData& caps) {
             // "2" is not "1", so the fact reads "No". MediaLoader and MediaStacker are missing
             // altogether, as their features are not in the pool, which differs from being "Off".
             EXPECT_EQ(caps.m_readOnlyInfo, (std::map<std::string, std::string>{{"VariableDropSupported", "No"}}));
         }},
        {"an empty feature pool gives an empty pool", Device({}, {{"Workspace", "2"}}, {{"2", "Production"}}),
         [](const DeviceCapabilityData& caps) {
             // The previous case left a feature in the pool, so this also shows that a refill
             // empties it when the device brings none.
             EXPECT_TRUE(caps.m_featurePool.empty());
             EXPECT_TRUE(caps.m_readOnlyInfo.empty());
             EXPECT_EQ(caps.m_settings.at("Workspace"), "2");
             EXPECT_EQ(caps.m_workspaces.at(2), "Production");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool refilled = false;
        const DeviceCapabilityData caps = Refill(c.device, 0, refilled);
        EXPECT_TRUE(refilled);
        EXPECT_EQ(caps.m_printerState.state, QvORB::Adapter::STATE_PRINTING);
        // Has to be fatal, because the next line reads the second entry.
        ASSERT_EQ(caps.m_printerState.statusDetails.length(), 2u);
        EXPECT_STREQ(caps.m_printerState.statusDetails[1].in(), "B");
        c.check(caps);
    }
}

// Covers the numeric and text pair lists, where a repeated key must keep its first value, as in
// the maps above.
TEST_F(DeviceCapabilitiesTest, PairListsKeepTheFirstValueOfEachKey)
{
    QvORB::Adapter::MarloDevice device = Device({});
    device.shortPairs1.length(3);
    device.shortPairs1[0].key = 3;
    device.shortPairs1[0].value = -4;
    device.shortPairs1[1].key = 1;
    device.shortPairs1[1].value = 2;
    device.shortPairs1[2].key = 3;
    device.shortPairs1[2].value = 9;
    device.shortPairs2.length(1);
    device.shortPairs2[0].key = 7;
    device.shortPairs2[0].value = 8;
    device.doublePairs1.length(2);
    // 0.5 has an exact binary form, so both keys are truly equal and the second pair counts as a
    // duplicate.
    device.doublePairs1[0].key = 0.5;
    device.doublePairs1[0].value = 1.5;
    device.doublePairs1[1].key = 0.5;
    device.doublePairs1[1].value = 2.5;
    device.doublePairs2.length(1);
    device.doublePairs2[0].key = -1.0;
    device.doublePairs2[0].value = 54.0;
    device.stringPairs = StringPairs({{"Firmware", "1.0"}, {"Firmware", "2.0"}, {"Head", "X"}});

    bool refilled = false;
    const DeviceCapabilityData caps = Refill(device, 0, refilled);
    EXPECT_TRUE(refilled);
    // Key 3 came with -4 and later with 9, and -4 stays. The map also orders by key, so 1 is
    // listed before 3 although it was read second.
    EXPECT_EQ(caps.m_shortPairs1, (std::map<int, int>{{1, 2}, {3, -4}}));
    EXPECT_EQ(caps.m_shortPairs2, (std::map<int, int>{{7, 8}}));
    EXPECT_EQ(caps.m_doublePairs1, (std::map<double, double>{{0.5, 1.5}}));
    EXPECT_EQ(caps.m_doublePairs2, (std::map<double, double>{{-1.0, 54.0}}));
    EXPECT_EQ(caps.m_stringPairs, (std::map<std::string, std::string>{{"Firmware", "1.0"}, {"Head", "X"}}));
    // The last name read, not the last one repeated: "Head" follows both "Firmware" pairs.
    EXPECT_EQ(caps.m_pairName, "Head");
}

// Fails a refill in two ways, by a nonzero answer and by an exception. Both must return false and
// keep the earlier record, but only the exception may write a "Caught" line.
TEST_F(DeviceCapabilitiesTest, ARefusedOrFailedReadLeavesTheRecordAsItWas)
{
    bool refilled = false;
    const DeviceCapabilityData before = Refill(DefaultDevice(), 0, refilled);
    ASSERT_TRUE(refilled);
    ASSERT_FALSE(before.m_featurePool.empty());

    CLogCapture log;
    DeviceCapabilityData after = Refill(Device({{"ShutterMode", "none"}}), 3, refilled);
    EXPECT_FALSE(refilled);
    EXPECT_EQ(after.m_featurePool, before.m_featurePool);
    EXPECT_EQ(after.m_settings, before.m_settings);
    // The refused device was in STATE_PRINTING, so STATE_READY shows that the state was not taken
    // over before the answer code was checked.
    EXPECT_EQ(after.m_printerState.state, QvORB::Adapter::STATE_READY);
    EXPECT_FALSE(log.Contains(L"Caught")) << "a refusal is no failure line";

    // The answer code passed below is 0, so the thrown exception alone causes this failure.
    control->failNext("GetDeviceCapability");
    after = Refill(Device({{"ShutterMode", "none"}}), 0, refilled);
    EXPECT_FALSE(refilled);
    EXPECT_TRUE(log.Contains(L"CQvAdapterManager::GetDevCapsData() : Caught ServiceException."));
    EXPECT_EQ(after.m_featurePool, before.m_featurePool);
}

TEST_F(DeviceCapabilitiesTest, FeaturePoolValuesAndClearingTheMaps)
{
    bool refilled = false;
    Refill(Device({{"ShutterMode", "double"}, {"ShutterMode", "post"}}, {{"Workspace", "1"}}), 0, refilled);
    ASSERT_TRUE(refilled);
    // Starts with a text that no lookup gives, so that the later checks show the value being
    // written.
    std::string value = "stale";
    EXPECT_TRUE(manager->GetFeaturepoolValue("ShutterMode", value));
    // A feature with several values answers with the first of its run, "double" and not "post".
    EXPECT_EQ(value, "double");
    EXPECT_FALSE(manager->GetFeaturepoolValue("Smoothing", value));
    // A missing feature empties the caller's string as well as returning false, so "double" does
    // not linger.
    EXPECT_EQ(value, "");

    // Empties the maps only. The printer state and the last-read names stay until the next refill.
    manager->ClearMapData();
    DeviceCapabilityData caps;
    manager->GetDevCapsData(caps);
    EXPECT_TRUE(caps.m_featurePool.empty());
    EXPECT_TRUE(caps.m_settings.empty());
    EXPECT_EQ(caps.m_printerState.state, QvORB::Adapter::STATE_PRINTING) << "the state stays";
    EXPECT_EQ(caps.m_featureName, "ShutterMode");
}
