// The capability text, read back with the JDF layer's parser.

#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "PrinterStates.h"
#include "jdf/JDF.h"

#include <gtest/gtest.h>

using namespace MachineTest;

namespace
{
// Builds the text from a DeviceCapabilityData, parses it and lets the tests read elements and
// attributes. Differences in quoting or escaping therefore don't matter, only what a parser gets
// out of the text.
class DevCapsTextTest : public ::testing::Test
{
protected:
    void SetUp() override { machine = CMarloMachine::GetInstance(); }
    // Drops the fixture's reference after each test; the next SetUp asks GetInstance again.
    void TearDown() override { machine.reset(); }

    // The text for caps, parsed; its root is the DeviceInfo.
    JDF::KElement DeviceInfo(const DeviceCapabilityData& caps, const std::wstring& deviceId = L"Printer-1")
    {
        std::wstring text;
        // GetDevCapsString also prints the text. Capturing keeps it out of the test log and lets
        // the check below look at it. Googletest allows one stdout capture at a time, so it is
        // ended before anything is checked.
        testing::internal::CaptureStdout();
        const bool built = machine->GetDevCapsString(caps, text, deviceId);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(built);
        EXPECT_NE(printed.find("<DeviceInfo"), std::string::npos) << "the text goes to standard output too";
        JDF::JDFParser parser;
        EXPECT_TRUE(parser.StringParse(JDF::WString(text))) << parser.GetErrorText().GetUTF8String();
        return parser.GetDocument().GetRoot();
    }

    // Goes down one level for each name, so {Device, DeviceCap, FeaturePool} ends at the pool
    // inside the device's capabilities.
    static JDF::KElement Path(const JDF::KElement& from, std::initializer_list<const wchar_t*> names)
    {
        JDF::KElement element = from;
        for (const wchar_t* name : names)
            element = element.GetElement(name);
        return element;
    }

    // The feature pool's state with that ID.
    static JDF::KElement State(const JDF::KElement& info, const wchar_t* kind, const wchar_t* id)
    {
        for (const JDF::KElement& state : Path(info, {L"Device", L"DeviceCap", L"FeaturePool"}).GetChildElementVector(kind))
        {
            if (state.GetAttribute(L"ID") == id)
                return state;
        }
        // A null element means that no state of this kind has the ID; callers can test it with
        // isNull, as is done for InterlaceMode.
        return JDF::KElement();
    }

    // Reads the values from the Value children in document order. Enumeration states carry theirs
    // in the AllowedValueList attribute instead, so this is for string states.
    static std::vector<std::wstring> AllowedValues(const JDF::KElement& state)
    {
        std::vector<std::wstring> values;
        for (const JDF::KElement& value : state.GetChildElementVector(L"Value"))
            values.push_back(value.GetAttribute(L"AllowedValue"));
        return values;
    }

    // Declared before machine, so it is constructed first and destroyed last.
    CWorkingFolder folder;
    std::shared_ptr<CMarloMachine> machine;
};
} // namespace

TEST_F(DevCapsTextTest, TheDeviceStatusAndStateWordFollowThePrinterState)
{
    // Indexed by state number like the table in PrinterStates.cpp, but written out separately, so
    // that a row moved or changed there shows up here.
    const wchar_t* const expected[] = {L"Setup",   L"Idle",    L"Setup",  L"Running", L"Setup", L"Stopped",
                                       L"Down",    L"Cleanup", L"Cleanup", L"Down",   L"Down",  L"Setup",
                                       L"Stopped", L"Cleanup", L"Setup",  L"Setup"};
    // Runs past the sixteen known states on purpose: 16 to 20 have to come out as Unknown.
    for (int state = 0; state <= 20; ++state)
    {
        SCOPED_TRACE(state);
        DeviceCapabilityData caps;
        caps.m_printerState.state = static_cast<QvORB::Adapter::PrinterStateEnum>(state);
        const JDF::KElement info = DeviceInfo(caps);
        EXPECT_EQ(info.GetNodeName(), L"DeviceInfo");
        EXPECT_EQ(info.GetAttribute(L"DeviceStatus"), state < 16 ? expected[state] : L"Unknown");
        EXPECT_EQ(info.GetAttribute(L"ZQL:ExtraDeviceStatus"),
                  GetExtraDeviceStatus(static_cast<QvORB::Adapter::PrinterStateEnum>(state)));
        // Condition and operation mode are the same for each state in this text. State 6, Error,
        // has Failure and NonProductive in the table, yet OK and Productive are expected here.
        EXPECT_EQ(info.GetAttribute(L"DeviceCondition"), L"OK");
        EXPECT_EQ(info.GetAttribute(L"DeviceOperationMode"), L"Productive");
    }
    // The word is fixed to the letter, because it is written into the text as it stands in the
    // table.
    EXPECT_EQ(GetExtraDeviceStatus(QvORB::Adapter::STATE_MAINTENANCE), L"Maintenace");
    EXPECT_EQ(GetExtraDeviceStatus(QvORB::Adapter::STATE_RESERVED_20), L"Unknown");
}

TEST_F(DevCapsTextTest, StatusDetailsListEveryStateText)
{
    DeviceCapabilityData caps;
    const JDF::KElement none = DeviceInfo(caps);
    // An attribute that is there but empty differs from a missing one, and the value alone may not
    // tell them apart, so both are checked.
    EXPECT_TRUE(none.HasAttribute(L"StatusDetails"));
    EXPECT_EQ(none.GetAttribute(L"StatusDetails"), L"");

    // A CORBA sequence has to be given its length before its elements are assigned.
    caps.m_printerState.statusDetails.length(2);
    caps.m_printerState.statusDetails[0] = "A";
    caps.m_printerState.statusDetails[1] = "B c";
    // The bar comes before each entry and not between them, so two entries give two bars and the
    // text starts with one.
    EXPECT_EQ(DeviceInfo(caps).GetAttribute(L"StatusDetails"), L"|A|B c");
}

TEST_F(DevCapsTextTest, TheModuleAndTheDeviceDescribeThePrinter)
{
    DeviceCapabilityData caps;
    // Angle brackets, ampersand and quotes would break the XML if written raw; reading the same
    // name back shows that they were escaped.
    caps.m_featurePool["ModelName"] = {"LK <4100> & \"Co\""};
    // Of several values in a feature the first one counts, so SN-1 is expected below and SN-2 does
    // not appear in the attribute.
    caps.m_featurePool["DeviceSerialNumber"] = {"SN-1", "SN-2"};
    const JDF::KElement info = DeviceInfo(caps, L"Dev&1");
    const JDF::KElement module = info.GetElement(L"ModuleStatus");
    EXPECT_EQ(module.GetAttribute(L"DeviceStatus"), L"Unknown");
    EXPECT_EQ(module.GetAttribute(L"ModuleIndex"), L"1");
    EXPECT_EQ(module.GetAttribute(L"ModuleType"), L"Printer");

    const JDF::KElement device = info.GetElement(L"Device");
    EXPECT_EQ(device.GetAttribute(L"DeviceID"), L"Dev&1");
    EXPECT_EQ(device.GetAttribute(L"ModelName"), L"LK <4100> & \"Co\"");
    EXPECT_EQ(device.GetAttribute(L"SerialNumber"), L"SN-1");
    // The caps give only a model name and serial numbers; these attributes are then left off the
    // element instead of being written empty.
    for (const wchar_t* absent : {L"DeviceType", L"ModelNumber", L"ModelURL", L"Manufacturer", L"ManufacturerURL"})
        EXPECT_FALSE(device.HasAttribute(absent)) << absent;

    const JDF::KElement deviceCap = device.GetElement(L"DeviceCap");
    EXPECT_EQ(deviceCap.GetAttribute(L"Types"), L"DigitalPrinting");
    const JDF::KElement performance = deviceCap.GetElement(L"Performance");
    // This refers to the ID of the DevCaps element checked below, so the two have to stay the same
    // text.
    EXPECT_EQ(performance.GetAttribute(L"DevCapsRef"), L"mediaID");
    EXPECT_EQ(performance.GetAttribute(L"Unit"), L"m2");
    EXPECT_EQ(performance.GetAttribute(L"MaxAmount"), L"151");
    const JDF::KElement devCaps = deviceCap.GetElement(L"DevCaps");
    EXPECT_EQ(devCaps.GetAttribute(L"ID"), L"mediaID");
    EXPECT_EQ(devCaps.GetAttribute(L"Context"), L"Element");
    EXPECT_EQ(devCaps.GetAttribute(L"Name"), L"Media");
    EXPECT_EQ(devCaps.GetAttribute(L"LinkUsage"), L"Input");
    EXPECT_EQ(devCaps.GetAttribute(L"Required"), L"true");
}

TEST_F(DevCapsTextTest, MediaUnitsFollowThePrinterType)
{
    // The type is compared with regard to case: "Hybrid" allows both units, "hybrid" none. The
    // null entry stands for caps without a PrinterType feature.
    const struct
    {
        const char* type;
        std::vector<std::wstring> units;
    } cases[] = {{"Hybrid", {L"Roll", L"Sheet"}}, {"Web", {L"Roll"}}, {"hybrid", {}}, {"Flatbed", {}}, {nullptr, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type ? c.type : "(none)");
        DeviceCapabilityData caps;
        if (c.type)
            caps.m_featurePool["PrinterType"] = {c.type};
        const JDF::KElement unit = Path(DeviceInfo(caps), {L"Device", L"DeviceCap", L"DevCaps", L"DevCap", L"StringState"});
        EXPECT_EQ(unit.GetAttribute(L"Name"), L"MediaUnit");
        // The default stays Roll even for the types that allow no unit at all.
        EXPECT_EQ(unit.GetAttribute(L"DefaultValue"), L"Roll");
        EXPECT_EQ(unit.GetAttribute(L"HasDefault"), L"true");
        EXPECT_EQ(AllowedValues(unit), c.units);
    }
}

TEST_F(DevCapsTextTest, TheDimensionIsTheMediaWidthInPoints)
{
    DeviceCapabilityData caps;
    // Widths are multiplied by 72: 126 gives 9072 points and 12.5 gives 900.
    caps.m_featurePool["MaxMediaWidth"] = {"126"};
    caps.m_featurePool["MinMediaWidth"] = {"12.5"};
    JDF::KElement dimension =
        Path(DeviceInfo(caps), {L"Device", L"DeviceCap", L"DevCaps", L"DevCap", L"XYPairState"});
    EXPECT_EQ(dimension.GetAttribute(L"Name"), L"Dimension");
    EXPECT_EQ(dimension.GetAttribute(L"HasDefault"), L"false");
    // Compared as number pairs, so the way the numbers are formatted in the attribute does not
    // matter.
    EXPECT_EQ(JDF::JDFXYPair(dimension.GetAttribute(L"AllowedValueMax")), JDF::JDFXYPair(9072, -1));
    EXPECT_EQ(JDF::JDFXYPair(dimension.GetAttribute(L"AllowedValueMin")), JDF::JDFXYPair(900, -1));

    // A width that is not a number, or whose points no number holds,
    // keeps the one read before.
    for (const char* width : {"wide", "1e307", "-1e307"})
    {
        // 1e307 is itself a valid double, but 72 times that is beyond the largest one. The width
        // read before is the maximum, so the minimum comes out as 9072 too.
        caps.m_featurePool["MinMediaWidth"] = {width};
        dimension = Path(DeviceInfo(caps), {L"Device", L"DeviceCap", L"DevCaps", L"DevCap", L"XYPairState"});
        EXPECT_EQ(dimension.GetAttribute(L"AllowedValueMin"), dimension.GetAttribute(L"AllowedValueMax")) << width;
    }

    // Without any width the element is still written, but bare: even its Name is missing.
    dimension = Path(DeviceInfo(DeviceCapabilityData()), {L"Device", L"DeviceCap", L"DevCaps", L"DevCap",
                                                          L"XYPairState"});
    EXPECT_FALSE(dimension.isNull());
    EXPECT_FALSE(dimension.HasAttribute(L"AllowedValueMax"));
    EXPECT_FALSE(dimension.HasAttribute(L"Name"));
}

TEST_F(DevCapsTextTest, TheFeaturePoolHoldsTheStatesInOrder)
{
    DeviceCapabilityData caps;
    // The values are chosen for the edge cases: "none" comes twice, and "custom" and "Na" are
    // values that the gloss list leaves out.
    caps.m_featurePool = {{"ShutterMode", {"none", "single", "none"}},
                          {"Speed", {"Maint", "Scan"}},
                          {"GlossMode", {"GLOSS", "custom", "Na", "SATIN"}},
                          {"FullBleed", {"0", "1"}},
                          {"Mirror", {"false", "true"}}};
    // For the shutter, speed and gloss features the setting is an index from zero into the values:
    // 1 picks "single", while 7 lies outside the two speeds. Workspace holds a workspace's number
    // instead, so 5 means Production.
    caps.m_settings = {{"DefaultShutterMode", "1"}, {"DefaultSpeed", "7"}, {"DefaultGloss", "2"},
                       {"DefaultFullBleed", "1"},   {"DefaultMirror", "0"}, {"Workspace", "5"}};
    caps.m_workspaces = {{5, "Production"}, {1, "Default"}, {9, "Proof"}};
    caps.m_readOnlyInfo = {{"VariableDropSupported", "Yes"}, {"MediaLoader", "On"}};
    const JDF::KElement info = DeviceInfo(caps);
    const JDF::KElement pool = Path(info, {L"Device", L"DeviceCap", L"FeaturePool"});

    std::vector<std::wstring> order;
    // Joins node name and ID so that one comparison covers kind, name and order. The read-only
    // element has no ID, hence the bare colon at the end of its entry.
    for (const JDF::KElement& child : pool.GetChildElementVector())
        order.push_back(child.GetNodeName() + L":" + child.GetAttribute(L"ID"));
    // Enumeration states come first, then string states, then boolean ones. Curing and Smoothing
    // are there although the caps have no such feature, while InterlaceMode is left out in that
    // case.
    EXPECT_EQ(order, (std::vector<std::wstring>{
                         L"ZQL:PrinterReadOnlyInfo:", L"EnumerationState:ShutterMode", L"EnumerationState:Curing",
                         L"EnumerationState:Smoothing", L"EnumerationState:CarriageSpeed",
                         L"EnumerationState:PrintDirection", L"StringState:GlossMode", L"StringState:Workspace",
                         L"BooleanState:FullBleed", L"BooleanState:AddHeader", L"BooleanState:AddFooter",
                         L"BooleanState:Center", L"BooleanState:Mirror"}));

    const JDF::KElement readOnly = pool.GetElement(L"ZQL:PrinterReadOnlyInfo");
    EXPECT_EQ(readOnly.GetNamespaceURI(), JDF::ZQL_NAMESPACE_URI);
    EXPECT_EQ(readOnly.GetAttribute(L"MediaLoader"), L"On");
    EXPECT_EQ(readOnly.GetAttribute(L"VariableDropSupported"), L"Yes");

    const JDF::KElement shutter = State(info, L"EnumerationState", L"ShutterMode");
    EXPECT_EQ(shutter.GetAttribute(L"Name"), L"ShutterMode");
    EXPECT_EQ(shutter.GetAttribute(L"UserDisplay"), L"Display");
    EXPECT_EQ(shutter.GetAttribute(L"AllowedValueList"), L"none single") << "each value once";
    EXPECT_EQ(shutter.GetAttribute(L"DefaultValue"), L"single");
    EXPECT_EQ(shutter.GetAttribute(L"HasDefault"), L"true");
    // The feature is called Speed in the caps but CarriageSpeed in the text.
    const JDF::KElement speed = State(info, L"EnumerationState", L"CarriageSpeed");
    EXPECT_EQ(speed.GetAttribute(L"AllowedValueList"), L"Maint Scan");
    EXPECT_FALSE(speed.HasAttribute(L"DefaultValue")) << "an index outside the values";
    EXPECT_EQ(speed.GetAttribute(L"HasDefault"), L"false");
    const JDF::KElement curing = State(info, L"EnumerationState", L"Curing");
    EXPECT_FALSE(curing.HasAttribute(L"AllowedValueList")) << "no such feature";

    const JDF::KElement gloss = State(info, L"StringState", L"GlossMode");
    EXPECT_EQ(AllowedValues(gloss), (std::vector<std::wstring>{L"GLOSS", L"SATIN"}));
    // Index 2 is counted in GLOSS, custom, Na, SATIN and so gives Na. Counted in the filtered list
    // it would lie outside, since only two values are left.
    EXPECT_EQ(gloss.GetAttribute(L"DefaultValue"), L"Na") << "the index counts the values left out";
    EXPECT_TRUE(State(info, L"StringState", L"InterlaceMode").isNull()) << "no such feature";

    const JDF::KElement workspace = State(info, L"StringState", L"Workspace");
    EXPECT_EQ(workspace.GetAttribute(L"Name"), L"Workspace");
    EXPECT_EQ(workspace.GetAttribute(L"DefaultValue"), L"Production");
    // Production is given first in the caps, yet Default, with the lower number, comes out first.
    EXPECT_EQ(AllowedValues(workspace), (std::vector<std::wstring>{L"Default", L"Production", L"Proof"}));

    const JDF::KElement fullBleed = State(info, L"BooleanState", L"FullBleed");
    // The settings hold 1 and 0, but a boolean state has to say true and false.
    EXPECT_EQ(fullBleed.GetAttribute(L"DefaultValue"), L"true");
    EXPECT_EQ(fullBleed.GetAttribute(L"HasDefault"), L"true");
    EXPECT_EQ(State(info, L"BooleanState", L"Mirror").GetAttribute(L"DefaultValue"), L"false");
    const JDF::KElement header = State(info, L"BooleanState", L"AddHeader");
    // AddHeader has neither a feature nor a setting here: the state is still written, with
    // HasDefault false and no default value.
    EXPECT_FALSE(header.HasAttribute(L"DefaultValue"));
    EXPECT_EQ(header.GetAttribute(L"HasDefault"), L"false");
}

TEST_F(DevCapsTextTest, WorkspaceDefaultsOutsideTheTableAreEmpty)
{
    // Three ways to miss: a negative number, one without an entry, and text that is no number. The
    // table does hold an entry for -1, so an empty default there shows that negative numbers are
    // refused before the lookup.
    for (const char* index : {"-1", "4", "x"})
    {
        DeviceCapabilityData caps;
        caps.m_workspaces = {{-1, "Negative"}, {1, "Default"}};
        caps.m_settings["Workspace"] = index;
        const JDF::KElement workspace = State(DeviceInfo(caps), L"StringState", L"Workspace");
        EXPECT_EQ(workspace.GetAttribute(L"DefaultValue"), L"") << index;
    }
}

TEST_F(DevCapsTextTest, TheMakersNamespaceIsDeclaredWhereItIsUsed)
{
    std::wstring text;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(machine->GetDevCapsString(DeviceCapabilityData(), text, L"Printer-1"));
    testing::internal::GetCapturedStdout();
    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(JDF::WString(text)));
    const JDF::KElement info = parser.GetDocument().GetRoot();
    // The prefix is used on the root by ZQL:ExtraDeviceStatus and in the pool by
    // ZQL:PrinterReadOnlyInfo; a declaration is expected on both elements.
    EXPECT_EQ(info.GetAttribute(L"xmlns:ZQL"), JDF::ZQL_NAMESPACE_URI);
    const JDF::KElement pool = Path(info, {L"Device", L"DeviceCap", L"FeaturePool"});
    EXPECT_EQ(pool.GetAttribute(L"xmlns:ZQL"), JDF::ZQL_NAMESPACE_URI);
}

TEST_F(DevCapsTextTest, TheTextStaysWellFormedInsideAJMF)
{
    DeviceCapabilityData caps;
    caps.m_featurePool["ModelName"] = {"A&B <c>"};
    // The job server's texts are UTF-8; control bytes have no place in XML.
    caps.m_featurePool["DeviceSerialNumber"] = {"B\xC3\xBCro\x01-7"};
    caps.m_printerState.statusDetails.length(1);
    caps.m_printerState.statusDetails[0] = "Door \"open\"";
    std::wstring text;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(machine->GetDevCapsString(caps, text, L"Printer-1"));
    testing::internal::GetCapturedStdout();

    // As the KnownDevices answer does: the text merged into a DeviceInfo.
    JDF::JDFDoc jmf(JDF::JDFDoc::DocType_JMF);
    JDF::JDFResponse response = jmf.GetJMFRoot().AppendResponse(L"KnownDevices");
    JDF::JDFDeviceInfo target = response.AppendDeviceList().AppendDeviceInfo();
    JDF::JDFParser parser;
    ASSERT_TRUE(parser.StringParse(JDF::WString(text)));
    target.MergeElement(parser.GetDocument().GetRoot(), false);

    JDF::JDFParser again;
    // Writing the merged document and parsing it again shows that the values survive a second
    // round of escaping, as they do when an answer is sent.
    ASSERT_TRUE(again.StringParse(jmf.Write2String())) << again.GetErrorText().GetUTF8String();
    const JDF::KElement info = again.GetDocument().GetRoot().GetChildByTagName(L"DeviceInfo");
    EXPECT_EQ(info.GetAttribute(L"StatusDetails"), L"|Door \"open\"");
    EXPECT_EQ(info.GetElement(L"Device").GetAttribute(L"ModelName"), L"A&B <c>");
    EXPECT_EQ(info.GetElement(L"Device").GetAttribute(L"SerialNumber"), L"B\u00fcro-7");
    // No state was set in the caps, and the word is that of table row 0.
    EXPECT_EQ(info.GetAttribute(L"ZQL:ExtraDeviceStatus"), L"Init");
}
