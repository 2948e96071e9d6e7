// The machine object against the private naming service and the job-server
// double: login, the connection check and capability refreshes.

#include "ConfigStore.h"
#include "DefaultDevice.h"
#include "MachineFactories.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "TestJobServer.h"
#include "jdf/JDF.h"

#include <gtest/gtest.h>

using namespace MachineTest;

namespace
{
// Sets up once for the whole test program what the tests share: the work folder, the configuration
// with the ORB, and the download folder. The scratch folder is a member, so it exists before SetUp
// stores its path and lasts as long as the environment does.
class LinkEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::filesystem::create_directories(TEST_WORK_DIR);
        // Has to follow the creation of the work folder, which it is given, and precede the
        // attribute set below, which goes into the opened configuration.
        ASSERT_TRUE(TestJobServer::OpenConfiguration(TEST_WORK_DIR)) << "no configuration or ORB";
        // Before anything reads it: the download folder is kept for the
        // life of the process.
        ConfigStore::SetStringAttribute("DownloadPath/Path", m_downloads.Path().wstring());
    }
    // Runs after the last test, when the fixtures have already deleted their machines.
    void TearDown() override { ConfigStore::UnInitialize(); }

    const std::filesystem::path& Downloads() const { return m_downloads.Path(); }

private:
    CScratchFolder m_downloads;
};

// Registered during static initialisation, ahead of the test run. GoogleTest takes ownership of
// the environment, so nothing here deletes it; the pointer is kept, cast back to its own type, for
// DownloadFolder.
auto* const g_environment =
    static_cast<LinkEnvironment*>(::testing::AddGlobalTestEnvironment(new LinkEnvironment));

// Gives each test a reset job-server double, a new machine handle and one recorder for both kinds
// of event, which it counts separately. No login is made here, so a test chooses its own device
// list and scripts the double before or after it.
class MachineLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The double outlives a single test, so what an earlier one scripted, such as a lost
        // connection, has to be undone first.
        control = TestJobServer::ResetControl();
        ASSERT_FALSE(CORBA::is_nil(control));
        machine = CreateMarloMachine(nullptr);
        machine->RegisterForJobEvents(&receivers);
        machine->RegisterForDeviceEvents(&receivers);
    }
    // Runs before the fixture's members are destroyed, so the handle drops its registrations while
    // the recorder still exists.
    void TearDown() override { delete machine; }

    bool Login(std::list<std::wstring> devices)
    {
        std::wstring user = L"operator", password = L"secret";
        return machine->Login(user, password, devices);
    }

    CWorkingFolder folder;
    QvJobServerDouble::Control_var control;
    CRecordingReceivers receivers;
    // Null until SetUp gets that far: if the double cannot be reached, SetUp stops early and the
    // delete in TearDown does nothing.
    IMachine* machine = nullptr;
};
} // namespace

// Lets the other test sources find the folder that the environment configured. Valid only once the
// environment object exists.
std::filesystem::path MachineTest::DownloadFolder()
{
    return g_environment->Downloads();
}

TEST_F(MachineLinkTest, LoginAndTheConnectionCheckFollowTheJobServer)
{
    EXPECT_TRUE(Login({L"Printer-1", L"Printer-2"}));
    EXPECT_EQ(receivers.DeviceEvents(), 0u) << "login reports nothing";

    EXPECT_TRUE(machine->IsConnectionValid());
    ASSERT_EQ(receivers.DeviceEvents(), 1u) << "the first check of the process with the link up reports it";
    const EventData* up = receivers.LastDeviceEvent();
    // Two devices were logged in, but the event names just the first one of the list.
    EXPECT_EQ(up->deviceId, L"Printer-1");
    EXPECT_TRUE(up->hasDevCaps);
    EXPECT_EQ(up->printerState.state, QvORB::Adapter::STATE_READY);
    EXPECT_FALSE(up->linkLost);
    EXPECT_NE(up->devCaps.find(L"DeviceID=\"Printer-1\""), std::wstring::npos) << up->devCaps;
    EXPECT_TRUE(machine->IsConnectionValid());
    EXPECT_EQ(receivers.DeviceEvents(), 1u) << "no change, no event";

    control->setConnected(false);
    EXPECT_FALSE(Login({L"Printer-1"}));
    EXPECT_FALSE(machine->IsConnectionValid());
    // A repeat of the check while the link is down. The count below rises by one for the two
    // checks, so the change is reported and not the state.
    EXPECT_FALSE(machine->IsConnectionValid());
    ASSERT_EQ(receivers.DeviceEvents(), 2u);
    EXPECT_TRUE(receivers.LastDeviceEvent()->hasDevCaps);
    EXPECT_TRUE(receivers.LastDeviceEvent()->linkLost);

    control->setConnected(true);
    // Two events so far, link up and link lost; the recovery makes the third, without another
    // login by this handle.
    EXPECT_TRUE(machine->IsConnectionValid());
    ASSERT_EQ(receivers.DeviceEvents(), 3u);
    EXPECT_FALSE(receivers.LastDeviceEvent()->linkLost);
    EXPECT_EQ(receivers.JobEvents(), 0u);
}

TEST_F(MachineLinkTest, UnreadableCapabilitiesAreReportedOnceAndNeverCountAsALostLink)
{
    ASSERT_TRUE(Login({}));
    // A second argument of 1 makes the double's capabilities unreadable and 0 makes them readable
    // again; the connection itself stays up in both cases.
    control->setDeviceCapability(DefaultDevice(), 1);
    for (int poll = 0; poll < 3; ++poll)
        EXPECT_TRUE(machine->IsConnectionValid()) << "a printer that answers is connected";
    ASSERT_EQ(receivers.DeviceEvents(), 1u) << "the default text is reported once";
    // Stands in for the real text while the capabilities cannot be read. The checks below tell
    // real text from this one by comparing against it.
    EXPECT_EQ(receivers.LastDeviceEvent()->devCaps, L"<DeviceInfo> </DeviceInfo>");
    EXPECT_EQ(receivers.LastDeviceEvent()->deviceId, L"") << "login with no device id keeps none";

    control->setDeviceCapability(DefaultDevice(), 0);
    EXPECT_TRUE(machine->IsConnectionValid());
    ASSERT_EQ(receivers.DeviceEvents(), 2u) << "the capabilities once they can be read";
    EXPECT_NE(receivers.LastDeviceEvent()->devCaps.find(L"<DeviceInfo"), std::wstring::npos);
    EXPECT_NE(receivers.LastDeviceEvent()->devCaps, L"<DeviceInfo> </DeviceInfo>");
    EXPECT_TRUE(machine->IsConnectionValid());
    EXPECT_EQ(receivers.DeviceEvents(), 2u);

    // Both troubles at once: the loss must still be reported, as the third event, and with the
    // default text because there are no capabilities to send.
    control->setDeviceCapability(DefaultDevice(), 1);
    control->setConnected(false);
    EXPECT_FALSE(machine->IsConnectionValid());
    ASSERT_EQ(receivers.DeviceEvents(), 3u) << "a lost link is reported";
    EXPECT_EQ(receivers.LastDeviceEvent()->devCaps, L"<DeviceInfo> </DeviceInfo>");
}

TEST_F(MachineLinkTest, TheDeviceToldTheLinkWasLostHearsItIsBackWhenALoginNamedAnotherDeviceSince)
{
    ASSERT_TRUE(Login({L"Printer-1"}));
    ASSERT_TRUE(machine->IsConnectionValid());
    control->setConnected(false);
    ASSERT_FALSE(machine->IsConnectionValid());
    ASSERT_TRUE(receivers.LastDeviceEvent()->linkLost);
    ASSERT_EQ(receivers.LastDeviceEvent()->deviceId, L"Printer-1");

    // As the monitor does: a new machine object, logged in with the devices
    // known once the job server is back.
    delete machine;
    // The new object has never seen the link go down. That Printer-1 was told of the loss must
    // therefore outlive the object that told it.
    machine = CreateMarloMachine(nullptr);
    machine->RegisterForDeviceEvents(&receivers);
    control->setConnected(true);
    control->setDeviceCapability(DefaultDevice(), 1);
    // Printer-2 comes first and is now the device events are named after; Printer-1 has to be
    // remembered as the one told of the loss.
    ASSERT_TRUE(Login({L"Printer-2", L"Printer-1"}));

    // Back without capabilities, then with them: each device hears both.
    for (const bool readable : {false, true})
    {
        control->setDeviceCapability(DefaultDevice(), readable ? 0 : 1);
        // Each pass adds two events, so the count taken here is also the index of the pass's first
        // one: before + 0 is for Printer-2 and before + 1 for Printer-1.
        const size_t before = receivers.DeviceEvents();
        EXPECT_TRUE(machine->IsConnectionValid());
        ASSERT_EQ(receivers.DeviceEvents(), before + 2) << "readable capabilities: " << readable;
        for (size_t told = 0; told < 2; ++told)
        {
            const EventData* back = receivers.DeviceEvent(before + told);
            const std::wstring device = told == 0 ? L"Printer-2" : L"Printer-1";
            EXPECT_EQ(back->deviceId, device);
            EXPECT_FALSE(back->linkLost);
            EXPECT_TRUE(back->hasDevCaps);
            if (readable)
                EXPECT_NE(back->devCaps.find(L"DeviceID=\"" + device + L"\""), std::wstring::npos) << back->devCaps;
            else
                EXPECT_EQ(back->devCaps, L"<DeviceInfo> </DeviceInfo>");
        }
    }
    const size_t back = receivers.DeviceEvents();
    EXPECT_TRUE(machine->IsConnectionValid());
    EXPECT_EQ(receivers.DeviceEvents(), back) << "told once";

    // Once the recovery has been told, Printer-1 is no longer owed anything: this loss gives one
    // event, not two.
    control->setConnected(false);
    EXPECT_FALSE(machine->IsConnectionValid());
    ASSERT_EQ(receivers.DeviceEvents(), back + 1) << "a later loss is told to the device of the last login";
    EXPECT_EQ(receivers.LastDeviceEvent()->deviceId, L"Printer-2");
}

TEST_F(MachineLinkTest, ADataChangeOfThePrinterRefreshesTheCapabilities)
{
    ASSERT_TRUE(Login({L"Printer-1"}));
    QvORB::Adapter::MarloDevice device = DefaultDevice();
    device.currentState.state = QvORB::Adapter::STATE_PRINTING;
    // Changed after the login, so the printing state can reach the receiver only if the machine
    // reads the capabilities afresh.
    control->setDeviceCapability(device, 0);

    // No connection check is made in this test, so the three device events counted below come from
    // these three records, one for each category.
    for (int category : {1, 3, 4})
    {
        auto* data = new EventData;
        data->eventType = 3;
        data->dataCategory = category;
        data->dataChangeType = 1;
        MarloMachineOf(machine)->ForwardEventData(data);
    }
    ASSERT_EQ(receivers.DeviceEvents(), 3u);
    const EventData* changed = receivers.LastDeviceEvent();
    EXPECT_EQ(changed->printerState.state, QvORB::Adapter::STATE_PRINTING);
    EXPECT_TRUE(changed->hasDevCaps);
    EXPECT_EQ(changed->deviceId, L"Printer-1");
    EXPECT_NE(changed->devCaps.find(L"Printer-1"), std::wstring::npos);
    EXPECT_EQ(receivers.JobEvents(), 0u);
}

TEST_F(MachineLinkTest, TheDefaultsAndTheCapabilityTextFollowTheScriptedPrinter)
{
    QvORB::Adapter::MarloDevice device = DefaultDevice();
    device.currentState.state = QvORB::Adapter::STATE_MAINTENANCE;
    // Values chosen to differ from what a missing setting gives: the mirror setting is an explicit
    // "0" and must read as false, while the centre setting is left out and reads as true.
    device.settings = StringPairs({{"DefaultLeftMargin", "0.75"}, {"DefaultMedia", "9"}, {"DefaultShutterMode", "3"},
                                   {"DefaultMirror", "0"}, {"Workspace", "2"}});
    // The same name may occur several times in the pool: four pairs together list the shutter
    // modes the printer offers.
    device.featurePool = StringPairs({{"ShutterMode", "none"}, {"ShutterMode", "single"}, {"ShutterMode", "double"},
                                      {"ShutterMode", "post"}, {"ModelName", "Scripted"}, {"RunModeContinuous", "true"},
                                      {"PrinterType", "Web"}});
    control->setDeviceCapability(device, 0);

    ASSERT_TRUE(Login({L"Printer-9"}));
    const PrinterDefaults defaults = MarloMachineOf(machine)->GetPrinterDefaults();
    EXPECT_EQ(defaults.leftMargin, 0.75);
    EXPECT_EQ(defaults.media, 9);
    EXPECT_EQ(defaults.shutterMode, 3);
    EXPECT_FALSE(defaults.mirror);
    EXPECT_TRUE(defaults.center) << "an absent setting reads as true";
    EXPECT_TRUE(defaults.runModeContinuous);

    ASSERT_TRUE(machine->IsConnectionValid());
    ASSERT_EQ(receivers.DeviceEvents(), 1u);
    // The text is parsed instead of searched, so the checks depend on elements and attributes and
    // not on their order or spacing.
    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(JDF::WString(receivers.LastDeviceEvent()->devCaps)));
    const JDF::KElement info = parser.GetDocument().GetRoot();
    // One printer state is spread over two attributes: maintenance becomes the general status
    // Cleanup, and the second attribute keeps the detail.
    EXPECT_EQ(info.GetAttribute(L"DeviceStatus"), L"Cleanup");
    EXPECT_EQ(info.GetAttribute(L"ZQL:ExtraDeviceStatus"), L"Maintenace");
    const JDF::KElement printer = info.GetElement(L"Device");
    EXPECT_EQ(printer.GetAttribute(L"DeviceID"), L"Printer-9");
    EXPECT_EQ(printer.GetAttribute(L"ModelName"), L"Scripted");
    const JDF::KElement workspace =
        printer.GetElement(L"DeviceCap").GetElement(L"FeaturePool").GetElement(L"StringState");
    // The setting holds the number 2, but the capability text gives the workspace by name.
    EXPECT_EQ(workspace.GetAttribute(L"DefaultValue"), L"Production");
}
