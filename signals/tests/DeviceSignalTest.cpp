#include "SignalTestSupport.h"

#include <functional>
#include <set>

using namespace SignalTest;

namespace
{
const std::wstring DEVICE_SIGNAL_HEAD = L"JMF SenderID=DOR Urezizezo Version=1.3 xsi:type=JMFRootMessage\n"
                                        L" Signal Type=Status refID=Q1 xsi:type=SignalStatus\n";
const std::wstring BRIEF = L"  DeviceInfo DeviceCondition=OK DeviceOperationMode=NonProductive DeviceStatus=Running "
                           L"StatusDetails=|printing ZQL:ExtraDeviceStatus=PRINTING\n"
                           L"   Device DeviceID=DEV1\n";
const wchar_t* const CAPABILITIES = L"<DeviceInfo xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" DeviceStatus=\"Idle\" "
                                    L"StatusDetails=\"stored details\"><Device DeviceID=\"DEV1\" DeviceType=\"Inkjet\">"
                                    L"<DeviceCap Types=\"DigitalPrinting\"/></Device></DeviceInfo>";

// A global device subscription.
StatusSubTableRecord DeviceSubscription(const std::wstring& url, const std::wstring& deviceDetails)
{
    StatusSubTableRecord row;
    row.m_subscription = StatusQuery(deviceDetails, L"None");
    row.m_url = url;
    row.m_deviceId = GLOBAL_DEVICE;
    row.m_queueEntryId = L"-1";
    row.m_senderId = L"front end";
    return row;
}

DeviceTableRecord Device()
{
    DeviceTableRecord device;
    device.m_deviceId = L"DEV1";
    device.m_capabilities = CAPABILITIES;
    device.m_status = 4; // Running
    device.m_condition = 1;
    device.m_operationMode = -1;
    device.m_statusMessage = L"|printing";
    device.m_extraDeviceStatus = L"PRINTING";
    return device;
}
} // namespace

class DeviceSignalTest : public SignalDatabaseTest
{
protected:
    void SetUp() override
    {
        SignalDatabaseTest::SetUp();
        ASSERT_TRUE(m_ok.Ready());
    }

    CRecordingServer m_ok{OK_REPLY};
};

TEST_F(DeviceSignalTest, DeviceSignalsAreBriefUnlessARegisteredSubscriberAsksForMore)
{
    const struct
    {
        const char* name;
        const wchar_t* details;
        bool registered;
        std::function<void(DeviceTableRecord&)> change;
        std::wstring deviceInfo;
    } cases[] = {
        {"brief details", L"Brief", true, [](DeviceTableRecord&) {}, BRIEF},
        {"full details copy the stored description", L"Full", true, [](DeviceTableRecord&) {},
         L"  DeviceInfo DeviceCondition=OK DeviceOperationMode=NonProductive DeviceStatus=Running "
         L"StatusDetails=|printing ZQL:ExtraDeviceStatus=PRINTING\n"
         L"   Device DeviceID=DEV1 DeviceType=Inkjet\n"
         L"    DeviceCap Types=DigitalPrinting\n"},
        {"full details keep the stored status text when the row has none", L"Full", true,
         [](DeviceTableRecord& device) {
             device.m_statusMessage.clear();
             device.m_extraDeviceStatus.clear();
             device.m_operationMode = 1;
         },
         L"  DeviceInfo DeviceCondition=OK DeviceOperationMode=Productive DeviceStatus=Running "
         L"StatusDetails=stored details\n"
         L"   Device DeviceID=DEV1 DeviceType=Inkjet\n"
         L"    DeviceCap Types=DigitalPrinting\n"},
        {"an unregistered subscriber gets the brief form", L"Full", false, [](DeviceTableRecord&) {}, BRIEF},
        {"a device without description gets the brief form", L"Full", true,
         [](DeviceTableRecord& device) { device.m_capabilities.clear(); }, BRIEF},
        {"a description that does not parse gives the brief form", L"Full", true,
         [](DeviceTableRecord& device) { device.m_capabilities = L"<DeviceInfo DeviceStatus="; }, BRIEF},
        {"the brief form writes empty status text", L"Brief", true,
         [](DeviceTableRecord& device) {
             device.m_statusMessage.clear();
             device.m_extraDeviceStatus.clear();
         },
         L"  DeviceInfo DeviceCondition=OK DeviceOperationMode=NonProductive DeviceStatus=Running StatusDetails=\n"
         L"   Device DeviceID=DEV1\n"},
        // A stopping printer's row: no condition or mode JDF has a name for.
        {"a condition and mode of 0 are left out", L"Brief", true,
         [](DeviceTableRecord& device) {
             device.m_condition = 0;
             device.m_operationMode = 0;
         },
         L"  DeviceInfo DeviceStatus=Running StatusDetails=|printing ZQL:ExtraDeviceStatus=PRINTING\n"
         L"   Device DeviceID=DEV1\n"},
        // Numbers JDF has no name for, as a printer may send them.
        {"a status out of range reads Unknown, a condition and mode out of range are left out", L"Brief", true,
         [](DeviceTableRecord& device) {
             device.m_status = 99;
             device.m_condition = -2;
             device.m_operationMode = 1000;
         },
         L"  DeviceInfo DeviceStatus=Unknown StatusDetails=|printing ZQL:ExtraDeviceStatus=PRINTING\n"
         L"   Device DeviceID=DEV1\n"},
        {"an unset status keeps the stored description's", L"Full", true,
         [](DeviceTableRecord& device) {
             device.m_status = -1;
             device.m_condition = 7;
         },
         L"  DeviceInfo DeviceOperationMode=NonProductive DeviceStatus=Idle "
         L"StatusDetails=|printing ZQL:ExtraDeviceStatus=PRINTING\n"
         L"   Device DeviceID=DEV1 DeviceType=Inkjet\n"
         L"    DeviceCap Types=DigitalPrinting\n"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(TestDatabase::ResetTables());
        const std::wstring url = UrlOf(m_ok, test.registered ? "/registered" : "/signals");
        if (test.registered)
            Register(url);
        const StatusSubTableRecord row = AddSubscription(DeviceSubscription(url, test.details));
        DeviceTableRecord device = Device();
        test.change(device);
        const size_t before = m_ok.Requests().size();

        Generate([&](CStatusSignalGeneratorThread& generator) {
            EXPECT_EQ(generator.GenerateDeviceStatusSignal(&device), 0);
        });

        ASSERT_EQ(m_ok.Requests().size(), before + 1);
        const std::wstring body = BodyOf(m_ok.Requests().back());
        EXPECT_EQ(Described(body), DEVICE_SIGNAL_HEAD + test.deviceInfo);
        EXPECT_EQ(Stored(row.m_id).m_lastSignal, body);
        EXPECT_EQ(SendStatus(row.m_id), "1");
    }
}

TEST_F(DeviceSignalTest, EveryGlobalDeviceSubscriberIsServedLastToFirst)
{
    const StatusSubTableRecord first = AddSubscription(DeviceSubscription(UrlOf(m_ok, "/first"), L"Brief"));
    const StatusSubTableRecord second = AddSubscription(DeviceSubscription(UrlOf(m_ok, "/second"), L"Brief"));
    // Job subscriptions and the rows of a job take no part.
    StatusSubTableRecord withJobDetails = DeviceSubscription(UrlOf(m_ok, "/jobs"), L"Brief");
    withJobDetails.m_jobDetailLevel = L"Brief";
    AddSubscription(withJobDetails);
    StatusSubTableRecord ofAJob = DeviceSubscription(UrlOf(m_ok, "/job"), L"Brief");
    ofAJob.m_queueEntryId = L"42";
    AddSubscription(ofAJob);
    DeviceTableRecord device = Device();

    Generate([&](CStatusSignalGeneratorThread& generator) { generator.GenerateDeviceStatusSignal(&device); });

    // Posts to two subscribers go out side by side.
    const std::vector<std::string> posted = m_ok.Requests();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ((std::set<std::string>{TargetOf(posted[0]), TargetOf(posted[1])}),
              (std::set<std::string>{"/first", "/second"}));
    EXPECT_EQ(SendStatus(first.m_id), "1");
    EXPECT_EQ(SendStatus(second.m_id), "1");

    // The generator hands them over last to first.
    CHandOverRecorder recorder;
    CStatusSignalGeneratorThread generator(&recorder, &recorder);
    ASSERT_TRUE(generator.Init());
    ASSERT_TRUE(generator.Startup());
    generator.GenerateDeviceStatusSignal(&device);
    generator.Shutdown();
    EXPECT_EQ(recorder.m_urls, (std::vector<std::wstring>{second.m_url, first.m_url}));
}
