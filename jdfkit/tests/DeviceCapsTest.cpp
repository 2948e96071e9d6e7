/*
 * Tests that device capability elements, built step by step through Append calls on typed handles,
 * write their values in the expected text form. It also checks that a handle refuses an element of
 * another name by throwing.
 */
#include "TestDocuments.h"

using namespace JDF;

TEST(DeviceCapsTest, StatesWriteTheirValuesAsTheSchemaReadsThem)
{
    JDFDoc doc = ParseText(L"<DeviceInfo> </DeviceInfo>");
    JDFDeviceInfo info = doc.GetRoot();
    JDFDeviceCap cap = info.AppendDevice().AppendElement(L"DeviceCap");
    JDFFeaturePool pool = cap.AppendFeaturePool();
    JDFBooleanState flag = pool.AppendBooleanState();
    // Reading accepts exactly "true" and "1"; other text, including "TRUE" and an empty string,
    // counts as false. Writing back gives the word, so "1" becomes "true".
    const struct
    {
        const wchar_t* text;
        const wchar_t* written;
    } cases[] = {{L"true", L"true"}, {L"1", L"true"}, {L"false", L"false"}, {L"0", L"false"},
                 {L"TRUE", L"false"}, {L"yes", L"false"}, {L"", L"false"}};
    for (const auto& c : cases)
    {
        flag.SetDefaultValue(JDFBooleanState::ReadBoolean(c.text));
        EXPECT_EQ(flag.GetAttribute(L"DefaultValue"), c.written) << WString(c.text).GetUTF8String();
    }

    JDFEnumerationState list = pool.AppendEnumerationState();
    list.SetAllowedValueList({L"a", L"b"});
    // List values are joined by a single space.
    EXPECT_EQ(list.GetAttribute(L"AllowedValueList"), L"a b");
    JDFXYPairState pair = cap.AppendDevCaps().AppendDevCap().AppendXYPairState();
    pair.SetAllowedValueMax(JDFXYPair(9072, -1));
    EXPECT_EQ(pair.GetAttribute(L"AllowedValueMax"), L"9072 -1");
    cap.AppendPerformance().SetMaxAmount(151);
    EXPECT_EQ(cap.GetElement(L"Performance").GetAttribute(L"MaxAmount"), L"151");
    EXPECT_EQ(info.GetNodeName(), L"DeviceInfo");
}

TEST(DeviceCapsTest, HandlesRefuseElementsOfAnotherName)
{
    JDFDoc doc = ParseText(L"<DeviceInfo><Device/></DeviceInfo>");
    EXPECT_THROW(JDFDeviceCap(doc.GetRoot().GetElement(L"Device")), JDFException);
    // The generic state handle checks names as well.
    EXPECT_THROW(JDFState(doc.GetRoot()), JDFException);
}
