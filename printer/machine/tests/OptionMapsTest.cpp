// The option tables, the due date, the printer job record and the media
// resources of a Resource command.

#include "JDFToMarloJobConverter.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "MarloMachineJob.h"
#include "MarloMachineResources.h"
#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <functional>

using namespace MachineTest;
using Converter = CJDFToMarloJobConverter;

namespace
{
// Checks the converter's option tables against a machine whose defaults were filled from a known
// capability record, and then media units, date texts, the job record and the media resources. The
// fixture takes the shared machine, refills its defaults and gives its reference back after each
// test. The table functions are handed just a text, so the printer's defaults have to be in the
// machine before the first table call. The tests outside the fixture set up what they need
// themselves.
class OptionMapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        machine = CMarloMachine::GetInstance();
        // Printer defaults unlike every table's first row.
        DeviceCapabilityData caps;
        caps.m_featurePool = {{"InterlaceMode", {"Multipass Ultra"}},
                              {"Smoothing", {"heavy"}},
                              {"ShutterMode", {"post"}},
                              {"CureIntensity", {"high"}}};
        // Each setting is an index into its feature's list, with DefaultDoubleStrike serving
        // InterlaceMode. Index 0 picks the single value listed, so the defaults become interlace
        // 3, smoothing 2, shutter 3 and curing 2. The fallback rows of the test below expect these
        // numbers.
        caps.m_settings = {{"DefaultDoubleStrike", "0"}, {"DefaultSmoothing", "0"}, {"DefaultShutterMode", "0"},
                           {"DefaultCureIntensity", "0"}, {"DefaultUnidirectional", "1"}};
        machine->GetPrinterDefaults(caps);
    }
    // Drops the reference while the working folder still exists, since members are destroyed after
    // TearDown.
    void TearDown() override { machine.reset(); }

    CWorkingFolder folder;
    std::shared_ptr<CMarloMachine> machine;
};
} // namespace

// A near match counts as no match. "Bidirectional " with its trailing blank gives 1, the
// unidirectional default, instead of 0, and "lead" gives the shutter default 3. The record above
// sets no gloss default, and an unmatched gloss text gives 4.
TEST_F(OptionMapsTest, TablesMatchWholeTextsIgnoringCaseAndFallBackOnThePrintersDefaults)
{
    using Table = std::function<int32_t(const JDF::WString&)>;
    // Turns the result into 1 or 0 so that the direction rows fit the same integer table as the
    // others.
    const Table direction = [](const JDF::WString& text) { return Converter::getPrintDirection(text) ? 1 : 0; };
    const struct
    {
        const char* table;
        Table map;
        const wchar_t* text;
        int32_t value;
    } cases[] = {
        {"direction", direction, L"Bidirectional", 0},
        {"direction", direction, L"UNIDIRECTIONAL", 1},
        {"direction", direction, L"Bidirectional ", 1},
        {"interlace", Converter::getInterlaceMode, L"multipass high", 1},
        {"interlace", Converter::getInterlaceMode, L"Multipass Ultra", 3},
        {"interlace", Converter::getInterlaceMode, L"Multipass Double Strike", 2},
        {"interlace", Converter::getInterlaceMode, L"Multipass", 3},
        {"gloss", Converter::getGlossMode, L"MATTE", 2},
        {"gloss", Converter::getGlossMode, L"Glossy", 4},
        {"gloss", Converter::getGlossMode, L"", 4},
        {"smoothing", Converter::getSmoothingLevel, L"Light", 1},
        {"smoothing", Converter::getSmoothingLevel, L"medium", 3},
        {"smoothing", Converter::getSmoothingLevel, L"", 2},
        {"shutter", Converter::getShutterMode, L"trailing", 1},
        {"shutter", Converter::getShutterMode, L"LeadingAndTrailing", 2},
        {"shutter", Converter::getShutterMode, L"none", 0},
        {"shutter", Converter::getShutterMode, L"lead", 3},
        {"curing", Converter::getLampCuringLevel, L"Custom", 4},
        {"curing", Converter::getLampCuringLevel, L"maximum", 2},
        {"speed", Converter::getCarriageSpeed, L"Standard", 4},
        {"speed", Converter::getCarriageSpeed, L"standard hr", 8},
        {"speed", Converter::getCarriageSpeed, L"Maint", 0},
        {"speed", Converter::getCarriageSpeed, L"", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.map(c.text), c.value) << c.table << " \"" << JDF::WString(c.text).GetUTF8String() << "\"";
}

TEST(MediaTypeTest, OnlyRollsAreRolls)
{
    EXPECT_EQ(Converter::getMediaType(JDF::JDFMedia::MediaUnit_Roll), 0);
    // An unknown unit gives the same 3 as a sheet, so it is not taken for a roll.
    for (auto unit : {JDF::JDFMedia::MediaUnit_Sheet, JDF::JDFMedia::MediaUnit_Continuous,
                      JDF::JDFMedia::MediaUnit_Unknown})
        EXPECT_EQ(Converter::getMediaType(unit), 3);
}

TEST(DueDateTest, TheZoneDesignatorIsNotRead)
{
    // The four texts must give one and the same number of seconds. If the zone were applied, the Z
    // and -07:00 texts would lie 25200 seconds apart. The .250 fraction is dropped too.
    const int64_t local = LocalSeconds(2010, 5, 12, 14, 30, 0);
    for (const wchar_t* text : {L"2010-05-12T14:30:00", L"2010-05-12T14:30:00+02:00", L"2010-05-12T14:30:00Z",
                                L"2010-05-12T14:30:00.250-07:00"})
        EXPECT_EQ(Converter::GetDateinSeconds(text), local) << JDF::WString(text).GetUTF8String();
    // Reading skips the leading blank and stops at the first character that is no digit. A text
    // without a number gives 0, which a caller cannot tell from a real "0".
    EXPECT_EQ(Converter::getIntValue(" -12x"), -12);
    EXPECT_EQ(Converter::getIntValue("x"), 0);
}

TEST(PrinterJobTest, AFreshJobHasNothingButItsIdCanBeSet)
{
    CMarloMachineJob job;
    EXPECT_EQ(job.GetDeviceJobId(), 0);
    EXPECT_EQ(job.m_contentFileCount, 0);
    EXPECT_FALSE(job.m_isPreview);
    std::wstring name = L"a", value = L"b";
    // Both attribute calls return 0, and the name passed in keeps its text.
    EXPECT_EQ(job.GetJobAttributes(name, value), 0);
    EXPECT_EQ(job.SetJobAttributes(name, value), 0);
    EXPECT_EQ(name, L"a");
    std::wstring device = L"Printer-1";
    job.SetDeviceId(device);
    EXPECT_EQ(job.GetDeviceId(), L"");
    job.SetDeviceJobId(12);
    EXPECT_EQ(job.GetDeviceJobId(), 12);
}

TEST(MediaResourcesTest, EachMediaOfTheCommandBecomesAPrinterMediumInOrder)
{
    JDF::JDFParser parser;
    // The parameters below are read from this document, so the test stops here if it does not
    // parse.
    ASSERT_TRUE(parser.Parse(JDF::WString(std::wstring(TEST_DATA_DIR L"/resource-command.jmf"))));
    JDF::JDFResourceCmdParams params =
        parser.GetDocument().GetJMFRoot().GetMessageElement().GetResourceCmdParams();
    EXPECT_EQ(params.GetUpdateMethod(), JDF::JDFResourceCmdParams::UpdateMethod_Incremental);

    CJDFToMarloJobConverter converter;
    // Deleted through the interface, as the machine object does.
    std::unique_ptr<IMachineResources> made(converter.ConvertJDFResourceToMachineResource(params));
    auto* resources = dynamic_cast<CMarloMachineResources*>(made.get());
    ASSERT_NE(resources, nullptr);
    // Checked before the elements are indexed, as reading past the end of the vector would be
    // undefined.
    ASSERT_EQ(resources->m_resources.size(), 2u);
    const auto* vinyl = dynamic_cast<const CMarloMediaRes*>(resources->m_resources[0].get());
    const auto* card = dynamic_cast<const CMarloMediaRes*>(resources->m_resources[1].get());
    ASSERT_TRUE(vinyl && card);
    EXPECT_EQ(vinyl->m_resourceName, L"Media");
    EXPECT_EQ(vinyl->m_productId, L"Vinyl-54");
    EXPECT_EQ(vinyl->m_descriptiveName, L"Gloss vinyl");
    EXPECT_EQ(vinyl->m_mediaType, 0);
    EXPECT_DOUBLE_EQ(vinyl->m_width, 54);
    EXPECT_DOUBLE_EQ(vinyl->m_height, 100);
    EXPECT_DOUBLE_EQ(vinyl->m_thickness, 254);
    EXPECT_EQ(card->m_productId, L"Card-A3");
    EXPECT_EQ(card->m_mediaType, 3);
    // Points become inches at 72 to the inch: 841.89 / 72 is about 11.69.
    EXPECT_DOUBLE_EQ(card->m_width, 841.89 / 72);

    // A command without Media: an empty container.
    for (const JDF::KElement& child : params.GetChildElementVector(L"Media"))
        JDF::KElement(child).DeleteNode();
    // The loop above collected the Media elements before deleting the first one. The params object
    // refers to the same document, so converting it again finds none of them.
    std::unique_ptr<IMachineResources> none(converter.ConvertJDFResourceToMachineResource(params));
    ASSERT_NE(none, nullptr);
    // A cast to a reference throws if the object has another type, which also fails the test.
    EXPECT_TRUE(dynamic_cast<CMarloMachineResources&>(*none).m_resources.empty());
}
