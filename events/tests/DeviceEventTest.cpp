/*
 * Sends device events through the dispatcher, and once through the whole watcher, and checks two
 * results: the DEVICE row, read back with plain SQL, and the signals a recording generator
 * collected. Each test starts from the DEV1 row that the fixture stores. The tests shut the
 * dispatcher or watcher down before they look at rows or signals, so that queued events have been
 * handled by then.
 */
#include "EventTestSupport.h"

#include "DeviceEventDispatcher.h"
#include "DeviceEventWatcher.h"
#include "LogCapture.h"
#include "TestPrinter.h"
#include "TestServerMonitors.h"

using namespace EventTest;

namespace
{
// The case table below repeats this text as its expected DEVCAPS, so the two must change together.
const wchar_t* const STORED_CAPS = L"<DeviceInfo stored/>";

IDeviceDataProvider* Devices()
{
    return CDataAccessProvider::GetInstance()->GetDeviceDataProvider();
}

// A monitor that adds and deletes DEVICE rows as the print-server monitor
// does, with a fixed URL; no URL for the device "unreachable".
class CDeviceRowMonitor : public CTestServerMonitor
{
public:
    CDeviceRowMonitor() : CTestServerMonitor(1) {}

    // Answers the URL whether or not the row was there already, and leaves an existing row as it
    // is. A new row gets neither status nor message here, so those the "added with capabilities"
    // case expects have to come from the dispatcher.
    std::wstring AddDevice(CDevice& device) override
    {
        if (device.strDeviceID == L"unreachable")
            return std::wstring();
        const std::wstring url = L"http://10.0.0.1:8010/" + device.strDeviceID;
        bool exists = false;
        Devices()->IsDeviceIDValid(device.strDeviceID, &exists);
        if (!exists)
        {
            DeviceTableRecord row;
            row.m_serverId = 1;
            row.m_deviceId = device.strDeviceID;
            row.m_capabilities = device.strDevCaps;
            row.m_subscriptionUrl = url;
            Devices()->AddDevice(&row);
        }
        return url;
    }
    bool DeleteDevice(std::wstring& deviceId) override { return Devices()->DeleteDevice(deviceId); }
};

// Answers "" for a missing row as well as for an empty column, so STATUS is the column that tells
// the two apart.
std::string Column(const std::string& column, const std::string& deviceId)
{
    return SqlValue("SELECT `" + column + "` FROM DEVICE WHERE DEVICEID = '" + deviceId + "'");
}
} // namespace

class DeviceEventTest : public EventDatabaseTest
{
protected:
    // Also called by the case loop below, to give each case the same DEV1 row: status 1 and
    // "|Ready" are what the cases that change nothing expect to find again.
    void SetUp() override
    {
        EventDatabaseTest::SetUp();
        DeviceTableRecord row;
        row.m_serverId = 1;
        row.m_deviceId = L"DEV1";
        row.m_capabilities = STORED_CAPS;
        row.m_subscriptionUrl = L"http://10.0.0.1:8010/DEV1";
        row.m_status = 1;
        row.m_statusMessage = L"|Ready";
        ASSERT_TRUE(Devices()->AddDevice(&row));
    }

    CRecordingGenerator m_generator;
    CDeviceRowMonitor m_monitor;
};

TEST_F(DeviceEventTest, EachDeviceEventMergesDeletesOrAddsTheRowAndSignals)
{
    struct SCase
    {
        const char* name;
        int type;
        CDeviceEventInfo event;
        const char* deviceId; // the row looked at afterwards
        // The row afterwards ("" when there is none): STATUS, STATUSMSG, DEVCAPS.
        std::string status, message, caps;
        // The signal: whether there is one, the row still there when it was
        // asked for, its condition, mode, status and extra status.
        bool signalled;
        // Compared just when signalled is true; the cases without a signal fill them with zeros.
        int stored, condition, mode, signalStatus;
        std::wstring extra;
    };
    auto event = [](const wchar_t* id, int status, int condition, int mode, const wchar_t* caps, const wchar_t* message,
                    const wchar_t* extra) {
        CDeviceEventInfo info;
        info.strDeviceID = id;
        info.nDeviceStatus = status;
        info.nDeviceCondition = condition;
        info.nDeviceOperationMode = mode;
        info.strDevCaps = caps;
        info.strStatusMsg = message;
        info.strExtraDeviceStatus = extra;
        return info;
    };
    // An empty message clears the stored one when the state is known (status 2) but leaves
    // "|Ready" when the status is 0 or -1. A status of -1 leaves the row's status too, and the
    // signal then carries the row's 1. The deletion is signalled with status -1 and no extra
    // status, whatever the event held, and stored is 1 because the row must still be there when
    // the signal is asked for. DEV9 has no row, so its status event yields neither a row nor a
    // signal.
    const std::vector<SCase> cases = {
        {"printing", 0, event(L"DEV1", 4, 1, 1, L"", L"|Printing|Head 1", L"Printing"), "DEV1", "4",
         "|Printing|Head 1", "<DeviceInfo stored/>", true, 1, 1, 1, 4, L"Printing"},
        {"a state without details clears the last one's", 0, event(L"DEV1", 2, 3, 2, L"", L"", L"Door Open"), "DEV1",
         "2", "", "<DeviceInfo stored/>", true, 1, 3, 2, 2, L"Door Open"},
        {"nothing new", 0, event(L"DEV1", -1, -1, -1, L"", L"", L""), "DEV1", "1", "|Ready", "<DeviceInfo stored/>",
         true, 1, 0, 0, 1, L""},
        {"new capabilities", 0, event(L"DEV1", 0, 0, 0, L"<DeviceInfo new/>", L"", L"Unknown"), "DEV1", "0", "|Ready",
         "<DeviceInfo new/>", true, 1, 0, 0, 0, L"Unknown"},
        {"a device without a row", 0, event(L"DEV9", 4, 1, 1, L"<x/>", L"|Printing", L"Printing"), "DEV9", "", "", "",
         false, 0, 0, 0, 0, L""},
        {"deleted", 1, event(L"DEV1", 2, 3, 2, L"", L"", L"Error"), "DEV1", "", "", "", true, 1, 3, 2, -1, L""},
        {"added with capabilities", 2, event(L"DEV2", 1, 1, 2, L"<DeviceInfo added/>", L"|Ready", L"Ready"), "DEV2",
         "1", "|Ready", "<DeviceInfo added/>", true, 1, 1, 2, 1, L"Ready"},
        {"added without a URL", 2, event(L"unreachable", 1, 1, 2, L"<x/>", L"", L"Ready"), "unreachable", "", "", "",
         false, 0, 0, 0, 0, L""},
        {"unknown type", 5, event(L"DEV1", 4, 1, 1, L"", L"|x", L""), "DEV1", "1", "|Ready", "<DeviceInfo stored/>",
         false, 0, 0, 0, 0, L""},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SetUp();
        // A generator per case, so the count of requests below is that of this case alone.
        CRecordingGenerator generator;
        {
            CDeviceEventDispatcher dispatcher;
            dispatcher.Init(&generator, &m_monitor);
            ASSERT_TRUE(dispatcher.Startup());
            // The dispatcher takes a pointer it may write through, while the case is const and its
            // device ID is compared again below.
            CDeviceEventInfo copy = test.event;
            dispatcher.OnDeviceEvent(static_cast<IDeviceEventDispatcher::EVENT_TYPE>(test.type), &copy);
            dispatcher.Shutdown();
        }
        EXPECT_EQ(Column("STATUS", test.deviceId), test.status);
        EXPECT_EQ(Column("STATUSMSG", test.deviceId), test.message);
        EXPECT_EQ(Column("DEVCAPS", test.deviceId), test.caps);
        const auto requests = generator.Requests();
        // Has to be an ASSERT: front() on an empty list would be undefined when an expected signal
        // is absent.
        ASSERT_EQ(requests.size(), test.signalled ? 1u : 0u);
        if (!test.signalled)
            continue;
        const DeviceTableRecord& signalled = requests.front().device;
        EXPECT_EQ(requests.front().stored, test.stored);
        EXPECT_EQ(signalled.m_deviceId, test.event.strDeviceID);
        EXPECT_EQ(signalled.m_condition, test.condition);
        EXPECT_EQ(signalled.m_operationMode, test.mode);
        EXPECT_EQ(signalled.m_status, test.signalStatus);
        EXPECT_EQ(signalled.m_extraDeviceStatus, test.extra);
    }
}

// The steps build on each other: each expected row is what the previous send left, changed by the
// new event. After "2 |Head fault 3 2", the event with status 6 and no message empties the text
// and sets the condition to 2, and the one with status 0 then sends condition and mode 0 but must
// leave 2 and 2 in the row.
TEST_F(DeviceEventTest, AKnownStateStoresItsDetailsConditionAndModeAndAnUnknownOneKeepsThem)
{
    auto send = [this](int status, int condition, int mode, const wchar_t* message) {
        CDeviceEventInfo info;
        info.strDeviceID = L"DEV1";
        info.nDeviceStatus = status;
        info.nDeviceCondition = condition;
        info.nDeviceOperationMode = mode;
        info.strStatusMsg = message;
        // A new dispatcher for each send, so that what is kept between the steps can come from the
        // row alone.
        CDeviceEventDispatcher dispatcher;
        dispatcher.Init(&m_generator, &m_monitor);
        ASSERT_TRUE(dispatcher.Startup());
        dispatcher.OnDeviceEvent(IDeviceEventDispatcher::EVENT_DEVICE_STATUS_CHANGE, &info);
        dispatcher.Shutdown();
    };
    auto row = [] {
        // Joined by single spaces, so an empty message shows as two spaces in a row, as in "6  2
        // 2".
        return Column("STATUS", "DEV1") + " " + Column("STATUSMSG", "DEV1") + " " + Column("CONDITION", "DEV1") +
               " " + Column("DEVICEOPMODE", "DEV1");
    };
    send(2, 3, 2, L"|Head fault");
    EXPECT_EQ(row(), "2 |Head fault 3 2");
    send(6, 2, 2, L"");
    EXPECT_EQ(row(), "6  2 2") << "paused without details";
    send(0, 0, 0, L"");
    EXPECT_EQ(row(), "0  2 2") << "an unknown state changes the status alone";
    send(1, 1, 2, L"|Ready");
    EXPECT_EQ(row(), "1 |Ready 1 2");
}

// Uses the plain test monitor, whose deletion does not succeed, in place of the one that deletes
// rows. DEV7 has no row either, yet one signal is still expected beside the log line.
TEST_F(DeviceEventTest, AFailedDeletionIsLoggedAfterTheSignal)
{
    CLogCapture log(0);
    CDeviceEventInfo event;
    event.strDeviceID = L"DEV7";
    CTestServerMonitor refusing(1);
    CDeviceEventDispatcher dispatcher;
    dispatcher.Init(&m_generator, &refusing);
    ASSERT_TRUE(dispatcher.Startup());
    dispatcher.OnDeviceEvent(IDeviceEventDispatcher::EVENT_DEVICE_DELETED, &event);
    dispatcher.Shutdown();
    EXPECT_EQ(m_generator.Size(), 1u);
    EXPECT_TRUE(log.Contains(L"Faild to delete device, DeviceId = DEV7"));
}

// Emits 20 events before the watcher starts, so they wait in its queue, and makes the interpreter
// of number 3 throw. The other 19 must still be signalled, and the receiver must be gone after the
// shutdown.
TEST_F(DeviceEventTest, TheWatcherCarriesPrinterDeviceEventsToTheRowInOrderAndStopsReceiverFirst)
{
    CTestPrinter::Instance().Reset();
    CTestMachine machine(L"printhost");
    CDeviceEventWatcher watcher(&machine, &m_monitor, IMachine::ServerType_Marlo, L"printhost");
    ASSERT_EQ(watcher.Init(&m_generator), 0);
    ASSERT_TRUE(CTestPrinter::Instance().HasDeviceReceiver());
    const int events = 20;
    for (int n = 0; n < events; ++n)
    {
        CDeviceEventInfo info;
        info.strDeviceID = L"DEV1";
        // Runs through 0 to 4, so the last event, 19, leaves status 4 in the row.
        info.nDeviceStatus = n % 5;
        info.strStatusMsg = L"|" + std::to_wstring(n);
        auto* event = new CTestDeviceEvent(IDeviceEventDispatcher::EVENT_DEVICE_STATUS_CHANGE, info);
        event->m_throwInInterpreter = n == 3;
        CTestPrinter::Instance().Emit(event);
    }
    // Queued before the start: the shutdown still runs every handler.
    watcher.StartUp();
    watcher.Shutdown();
    EXPECT_FALSE(CTestPrinter::Instance().HasDeviceReceiver());

    const auto requests = m_generator.Requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(events - 1)) << "only the event whose interpreter threw is lost";
    // The last signal and the row must both carry the last event's text; an older event handled
    // after it would leave another number there.
    EXPECT_EQ(requests.back().device.m_statusMessage, L"|19");
    EXPECT_EQ(Column("STATUSMSG", "DEV1"), "|19");
    EXPECT_EQ(Column("STATUS", "DEV1"), "4");
}
