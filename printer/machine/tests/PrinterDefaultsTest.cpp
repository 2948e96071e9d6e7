// The printer defaults read from capability records built here.

#include "LogCapture.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace MachineTest;

namespace
{
// Checks how the machine's defaults are filled from a capability record. Settings hold texts by
// name and the feature pool holds lists of values. An enumerated default joins the two, its
// setting being the index into the feature's list. Fill hands a record to the machine and reads
// the result back, and the machine keeps its defaults between calls, so the order of fills within
// a test matters. The last tests call the helpers for indexes, feature values and the device id
// directly.
class PrinterDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { machine = CMarloMachine::GetInstance(); }
    // Lets go of the machine so that the next GetInstance can start from the constructor's values.
    // The test of a fresh machine depends on this when it runs after a test that filled the
    // defaults.
    void TearDown() override { machine.reset(); }

    // The overload with a record refills the machine's defaults and the one without returns them.
    // A field that the refill leaves alone shows its earlier value in the result.
    PrinterDefaults Fill(const DeviceCapabilityData& caps)
    {
        machine->GetPrinterDefaults(caps);
        return machine->GetPrinterDefaults();
    }

    CWorkingFolder folder;
    std::shared_ptr<CMarloMachine> machine;
};

// The enumerated defaults: which field, its default setting and feature,
// and the feature's values.
struct SEnumCase
{
    // Becomes part of the log message expected for an index outside the list.
    const char* operation;
    // A pointer to member, so that one loop can check a different field for each row.
    int32_t PrinterDefaults::*field;
    const char* setting;
    const char* feature;
    std::vector<std::string> values;
    // Kept as text because settings are texts, which allows rows such as "" and "1.9".
    const char* index;
    int32_t expected;
};
} // namespace

TEST_F(PrinterDefaultsTest, WithoutSettingsBooleansAreTrueNumbersZeroAndEnumerationsTheirFirstRow)
{
    const PrinterDefaults defaults = Fill(DeviceCapabilityData());
    EXPECT_TRUE(defaults.activeQueueAlwaysDisplay);
    EXPECT_TRUE(defaults.connectionTest);
    EXPECT_TRUE(defaults.center);
    EXPECT_TRUE(defaults.footer);
    EXPECT_TRUE(defaults.fullBleed);
    EXPECT_TRUE(defaults.header);
    EXPECT_TRUE(defaults.mirror);
    EXPECT_TRUE(defaults.unidirectional);
    // Filling from an empty record is not without effect: copies goes from the constructor's 1 to
    // 0, and media from -1 to 0.
    EXPECT_EQ(defaults.copies, 0);
    EXPECT_EQ(defaults.media, 0);
    EXPECT_EQ(defaults.leftMargin, 0);
    EXPECT_EQ(defaults.workspace, 0);
    EXPECT_EQ(defaults.whiteCost, 0);
    // A missing setting leads to row 0. That differs from an index outside the list, which gives 2
    // for the shutter, 1 for smoothing and curing, and 4 for gloss.
    EXPECT_EQ(defaults.interlaceMode, 0);
    EXPECT_EQ(defaults.smoothing, 0);
    EXPECT_EQ(defaults.glossMode, 0);
    EXPECT_EQ(defaults.shutterMode, 0);
    EXPECT_EQ(defaults.cureIntensity, 0);
    EXPECT_EQ(defaults.carriageSpeed, 4) << "never changed";
    EXPECT_FALSE(defaults.runModeContinuous) << "kept without its feature";
}

TEST_F(PrinterDefaultsTest, AFreshMachineHasTheConstructorValues)
{
    const PrinterDefaults defaults = machine->GetPrinterDefaults();
    EXPECT_EQ(defaults.media, -1);
    EXPECT_EQ(defaults.copies, 1);
    // Shutter 2, smoothing 1 and curing 1 are also the values a refill falls back on when the
    // index lies outside the feature's list.
    EXPECT_EQ(defaults.shutterMode, 2);
    EXPECT_EQ(defaults.smoothing, 1);
    EXPECT_EQ(defaults.cureIntensity, 1);
    EXPECT_TRUE(defaults.unidirectional);
    EXPECT_FALSE(defaults.mirror);
}

TEST_F(PrinterDefaultsTest, SettingsFillTheirFields)
{
    DeviceCapabilityData caps;
    // Numbers are read from the start of the text, so "3 spaces" gives 3 and "abc" gives 0. The
    // fractions 0.25 and 12.5 are exact in binary, which is why they can be compared without a
    // tolerance.
    caps.m_settings = {{"DefaultLeftMargin", "0.25"}, {"DefaultMedia", "7"},       {"DefaultVDups", "2"},
                       {"DefaultMirror", "0"},        {"DefaultCenter", "1"},      {"Workspace", "3 spaces"},
                       {"DefaultCopies", "abc"},      {"DefaultCustomCureIntensity", "12.5"}};
    const PrinterDefaults defaults = Fill(caps);
    EXPECT_EQ(defaults.leftMargin, 0.25);
    EXPECT_EQ(defaults.media, 7);
    EXPECT_EQ(defaults.vDups, 2);
    EXPECT_FALSE(defaults.mirror);
    EXPECT_TRUE(defaults.center);
    EXPECT_EQ(defaults.workspace, 3);
    EXPECT_EQ(defaults.copies, 0) << "a text that does not begin with a number";
    EXPECT_EQ(defaults.customCureIntensity, 12.5);
}

// The text is compared with "1" and not converted to a number or a word, so "10" and "true" are
// both false. An empty text counts like an absent setting, which is true.
TEST_F(PrinterDefaultsTest, BooleanSettingsAreTrueForOneAndForNothing)
{
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"1", true}, {"", true}, {"0", false}, {"10", false}, {"true", false}, {"yes", false}};
    for (const auto& c : cases)
    {
        DeviceCapabilityData caps;
        caps.m_settings["DefaultMirror"] = c.text;
        EXPECT_EQ(CMarloMachine::GetBoolValue("DefaultMirror", caps), c.expected) << '"' << c.text << '"';
    }
    EXPECT_TRUE(CMarloMachine::GetBoolValue("Absent", DeviceCapabilityData()));
}

TEST_F(PrinterDefaultsTest, EnumeratedDefaultsTakeTheFeatureValueAtTheSettingsIndex)
{
    using P = PrinterDefaults;
    const std::vector<std::string> interlace = {"Multipass Standard", "Multipass High", "Multipass Double Strike",
                                                "Multipass Ultra"};
    const std::vector<std::string> shutter = {"none", "single", "double"};
    // The result comes from the text found at the index, not from the index itself: index 1 of
    // {"NONE", "Post"} finds "Post" and gives 3. A fraction is cut off, so "1.9" reads "single"
    // and gives 1. The start of a name is enough here: "me" gives 3 as "medium" does. An in-range
    // text that matches nothing, such as "bogus", gives the field's fallback, 2 for the shutter.
    const SEnumCase cases[] = {
        {"GetInterlaceMode", &P::interlaceMode, "DefaultDoubleStrike", "InterlaceMode", interlace, "3", 3},
        {"GetInterlaceMode", &P::interlaceMode, "DefaultDoubleStrike", "InterlaceMode", interlace, "2", 2},
        {"GetInterlaceMode", &P::interlaceMode, "DefaultDoubleStrike", "InterlaceMode", interlace, "", 0},
        {"GetInterlaceMode", &P::interlaceMode, "DefaultDoubleStrike", "InterlaceMode", interlace, "4", 0},
        {"GetShutterMode", &P::shutterMode, "DefaultShutterMode", "ShutterMode", shutter, "2", 2},
        {"GetShutterMode", &P::shutterMode, "DefaultShutterMode", "ShutterMode", shutter, "1.9", 1},
        {"GetShutterMode", &P::shutterMode, "DefaultShutterMode", "ShutterMode", shutter, "", 0},
        {"GetShutterMode", &P::shutterMode, "DefaultShutterMode", "ShutterMode", shutter, "5", 2},
        {"GetShutterMode", &P::shutterMode, "DefaultShutterMode", "ShutterMode", shutter, "-1", 2},
        {"GetShutterMode", &P::shutterMode, "DefaultShutterMode", "ShutterMode", {"NONE", "Post"}, "1", 3},
        {"GetShutterMode", &P::shutterMode, "DefaultShutterMode", "ShutterMode", {"bogus"}, "0", 2},
        {"GetSmoothingLevel", &P::smoothing, "DefaultSmoothing", "Smoothing", {"none", "light", "heavy"}, "2", 2},
        {"GetSmoothingLevel", &P::smoothing, "DefaultSmoothing", "Smoothing", {"medium"}, "0", 3},
        {"GetSmoothingLevel", &P::smoothing, "DefaultSmoothing", "Smoothing", {"me"}, "0", 3},
        {"GetSmoothingLevel", &P::smoothing, "DefaultSmoothing", "Smoothing", {"other"}, "0", 1},
        {"GetSmoothingLevel", &P::smoothing, "DefaultSmoothing", "Smoothing", {"none"}, "9", 1},
        {"GetGlossMode", &P::glossMode, "DefaultGlossMode", "GlossMode", {"GLOSS", "SATIN", "MATTE", "custom"}, "3", 3},
        {"GetGlossMode", &P::glossMode, "DefaultGlossMode", "GlossMode", {"gloss"}, "", 0},
        {"GetGlossMode", &P::glossMode, "DefaultGlossMode", "GlossMode", {"Glossy"}, "0", 0},
        {"GetGlossMode", &P::glossMode, "DefaultGlossMode", "GlossMode", {"GLOSS"}, "1", 4},
        {"GetLampCuringLevel", &P::cureIntensity, "DefaultCureIntensity", "CureIntensity",
         {"low", "medium", "high", "max", "custom"}, "4", 4},
        {"GetLampCuringLevel", &P::cureIntensity, "DefaultCureIntensity", "CureIntensity", {"low"}, "", 0},
        {"GetLampCuringLevel", &P::cureIntensity, "DefaultCureIntensity", "CureIntensity", {"low"}, "7", 1},
        {"GetLampCuringLevel", &P::cureIntensity, "DefaultCureIntensity", "CureIntensity", {"extreme"}, "0", 1},
    };
    for (const SEnumCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.operation << " index \"" << c.index << "\" first value "
                                        << c.values.front());
        DeviceCapabilityData caps;
        caps.m_featurePool[c.feature] = c.values;
        caps.m_settings[c.setting] = c.index;
        // Starts before the fill and is new for each row, so that this row's message is captured.
        CLogCapture log;
        const PrinterDefaults defaults = Fill(caps);
        EXPECT_EQ(defaults.*c.field, c.expected);
        const std::string error = std::string("CMarloMachine::") + c.operation + " : Unknown exception caught.";
        // Mirrors the cut towards zero: anything above -1 becomes index 0, while "-1" is outside.
        // An empty index converts to 0 and is inside. With one value listed, "1" is already
        // outside.
        const bool outOfRange = std::atof(c.index) < -0.999 || std::atof(c.index) >= c.values.size();
        // The message must appear for an index outside the list and must be missing otherwise. An
        // unknown text therefore falls back without it.
        EXPECT_EQ(log.Contains(std::wstring(error.begin(), error.end())), outOfRange);
    }
}

// The value is true when it is a beginning of "true" in either case. That includes the empty text
// but not "1", the reverse of how "1" is read in a boolean setting.
TEST_F(PrinterDefaultsTest, TheContinuousRunModeFollowsItsFeatureOnly)
{
    const struct
    {
        const char* value;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true}, {"t", true}, {"", true}, {"false", false}, {"1", false}};
    for (const auto& c : cases)
    {
        DeviceCapabilityData caps;
        // The second value must not count: if it did, the rows that expect true would fail.
        caps.m_featurePool["RunModeContinuous"] = {c.value, "false"};
        EXPECT_EQ(Fill(caps).runModeContinuous, c.expected) << '"' << c.value << '"';
    }
    DeviceCapabilityData on;
    on.m_featurePool["RunModeContinuous"] = {"true"};
    // The value has to be true before the empty record is tried, or the next line could not show
    // that it was kept.
    ASSERT_TRUE(Fill(on).runModeContinuous);
    EXPECT_TRUE(Fill(DeviceCapabilityData()).runModeContinuous) << "an absent feature keeps the value";
}

TEST_F(PrinterDefaultsTest, ReadersGetWholeRecordsWhileTheDefaultsAreRefilled)
{
    DeviceCapabilityData first, second;
    // Both margins are equal within each record, so a copy holding 1 and 2 together must have been
    // taken halfway through a refill.
    first.m_settings = {{"DefaultLeftMargin", "1"}, {"DefaultRightMargin", "1"}};
    second.m_settings = {{"DefaultLeftMargin", "2"}, {"DefaultRightMargin", "2"}};
    // Atomic because one thread sets it while the other reads it.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            machine->GetPrinterDefaults(i % 2 ? first : second);
    });
    // An overlap of reading and refilling comes about by chance, hence the many rounds.
    for (int i = 0; i < 20000; ++i)
    {
        const PrinterDefaults copy = machine->GetPrinterDefaults();
        ASSERT_EQ(copy.leftMargin, copy.rightMargin) << "a record half refilled";
    }
    // Has to come before the join, as the writer's loop ends by this flag alone.
    stop = true;
    writer.join();
}

TEST_F(PrinterDefaultsTest, DefaultIndexesAndFeatureValues)
{
    const CMarloMachine::Settings settings = {{"Workspace", "2"}, {"Bad", "x"}, {"Negative", "-3"}};
    // An absent setting and one that is no number both give -1, while a negative number passes
    // through as it is. Callers therefore have to check the range before they use the result as an
    // index.
    EXPECT_EQ(machine->GetDefaultValueIndex("Workspace", settings), 2);
    EXPECT_EQ(machine->GetDefaultValueIndex("Bad", settings), -1);
    EXPECT_EQ(machine->GetDefaultValueIndex("Negative", settings), -3);
    EXPECT_EQ(machine->GetDefaultValueIndex("Absent", settings), -1);

    const CMarloMachine::FeaturePool pool = {{"Speed", {"Maint", "Scan"}}};
    // Starts with a text of its own to show that a hit overwrites it with the feature's first
    // value and that a miss clears it.
    std::string value = "old";
    EXPECT_TRUE(machine->GetFeaturepoolValue("Speed", pool, value));
    EXPECT_EQ(value, "Maint");
    EXPECT_FALSE(machine->GetFeaturepoolValue("Absent", pool, value));
    EXPECT_EQ(value, "");
}

TEST_F(PrinterDefaultsTest, TheDefaultDeviceIdComesFromTheJobServersConfigurationFile)
{
    // Without a configuration store every model setting is empty.
    const std::filesystem::path conf = folder.File("qvware.conf");
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the machine reads it.
    std::ofstream(conf) << "# printer\nmachinetype Tarnwick-2\n";
    EXPECT_EQ(machine->GetDefaultDeviceId(conf.string()), L"Marlo_LK4100");
    EXPECT_EQ(machine->GetDefaultDeviceId(folder.File("absent.conf").string()), L"Marlo_LK4100");
    const std::wstring address = CMarloMachine::GetSystemIPAddress();
    // Checks the dotted form of four parts, since the address itself differs from computer to
    // computer.
    EXPECT_EQ(std::count(address.begin(), address.end(), L'.'), 3) << address;
}
