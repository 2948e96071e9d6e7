// The JDF-to-printer job converter on the fixture ticket and its variants.

#include "JDFToMarloJobConverter.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"
#include "MarloMachineJob.h"
#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace MachineTest;
using Properties = JobProperties;

namespace
{
// The address expected in the Url property when the DigitalPrinting node has no CommentURL.
const char* const DEFAULT_URL = "http://www.zql-printers.example/";

// The thirteen option properties of one "ZQL:MarloProp".
Properties Options(std::initializer_list<const char*> values)
{
    // Values are matched to these names by position, and the order is also the one in which the
    // converter must emit them, because the tests compare whole property lists.
    static const char* const names[] = {"FullBleed",   "Mirror",        "Center",      "Unidirectional", "InterlaceMode",
                                        "SmoothLevel", "ShutterMode",   "GlossMode",   "CarriageSpeed",  "CuringLevel",
                                        "AddHeader",   "AddFooter",     "WorkspaceName"};
    Properties options;
    // Walks the names in step with the values, so a list may hold at most thirteen. A shorter one
    // leaves the remaining names out.
    const char* const* name = names;
    for (const char* value : values)
        options.emplace_back(*name++, value);
    return options;
}

// The fixture's two option elements with the printer defaults of the
// test's capability record (interlace 1) where the second says nothing.
const Properties ROOT_OPTIONS = Options({"1", "0", "1", "true", "3", "2", "2", "1", "8", "3", "0", "1", "Production"});
// An empty string means the property is there with an empty value, not that it is missing: Mirror,
// Center, AddHeader and AddFooter are still emitted.
const Properties PRINTING_OPTIONS = Options({"0", "", "", "false", "1", "3", "3", "4", "4", "4", "", "", "Proof"});

// Appends the lists one after the other and keeps repeated names, since a job with two option
// elements carries every option name twice.
Properties Join(std::initializer_list<Properties> parts)
{
    Properties joined;
    for (const Properties& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

class JobConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        machine = CMarloMachine::GetInstance();
        // Printer defaults the option tables fall back on.
        DeviceCapabilityData caps;
        caps.m_featurePool = {{"InterlaceMode", {"Multipass Standard", "Multipass High"}},
                              {"Smoothing", {"none", "light", "medium"}},
                              {"ShutterMode", {"none", "single", "double", "post"}},
                              {"CureIntensity", {"low", "medium", "high"}}};
        caps.m_settings = {{"DefaultDoubleStrike", "1"}, {"DefaultSmoothing", "2"}, {"DefaultShutterMode", "0"},
                           {"DefaultCureIntensity", "2"}, {"DefaultUnidirectional", "0"}};
        // Has to happen before the first conversion, because options left blank by the ticket are
        // filled from these values.
        machine->GetPrinterDefaults(caps);

        // A fatal check inside Load only leaves Load itself; this wrapper makes SetUp stop as well
        // instead of going on with an empty ticket.
        ASSERT_NO_FATAL_FAILURE(Load(ReadFile(TEST_DATA_DIR L"/print-job.jdf")));
    }
    void TearDown() override { machine.reset(); }

    // Replaces document, root and printing together. Tests that call it again must fetch their
    // elements anew, since older ones belong to the previous document. Each ticket loaded needs at
    // least one DigitalPrinting node, as the first one is taken without a check.
    void Load(const std::string& text)
    {
        JDF::JDFParser parser;
        ASSERT_TRUE(parser.StringParse(text)) << parser.GetErrorText().GetUTF8String();
        document = parser.GetDocument();
        root = document.GetJDFRoot();
        printing = root.GetvJDFNode(L"DigitalPrinting").front();
    }

    // Runs a new converter on the current state of root, so edits to the ticket show up in the
    // next call. The preview path is passed each time, but contentCached decides about its use:
    // true gives a job with the files passed in, false one whose single file is the preview.
    std::unique_ptr<CMarloMachineJob> Convert(bool contentCached, ContentFileMap files = {})
    {
        CJDFToMarloJobConverter converter;
        // Keeps the converter's console output out of the test log. GoogleTest allows one capture
        // at a time, so it has to be ended on both ways out, or the next Convert call would abort.
        testing::internal::CaptureStdout();
        IDeviceJob* job = nullptr;
        try
        {
            job = converter.ConvertJDFToMachineJob(root, L"Q7", L"sender", false, contentCached, files,
                                                   L"/cache/7/preview.gif");
        }
        catch (...)
        {
            // Ends the capture before the exception goes on to the test.
            testing::internal::GetCapturedStdout();
            throw;
        }
        testing::internal::GetCapturedStdout();
        // The caller owns the job. A null job stays null through the cast, which the test without
        // a DigitalPrinting node relies on.
        return std::unique_ptr<CMarloMachineJob>(dynamic_cast<CMarloMachineJob*>(job));
    }

    // The value of the first property of that name; "<none>" without one.
    static std::string Value(const CMarloMachineJob& job, const std::string& name)
    {
        for (const auto& property : job.m_properties)
        {
            if (property.first == name)
                return property.second;
        }
        return "<none>";
    }

    // The returned element still refers to the node in the ticket, so changing it changes what
    // Convert reads.
    JDF::KElement Element(const wchar_t* name) const { return root.GetChildByTagName(name); }

    CWorkingFolder folder;
    std::shared_ptr<CMarloMachine> machine;
    JDF::JDFDoc document;
    JDF::JDFNode root;
    JDF::JDFNode printing;
};
} // namespace

TEST_F(JobConverterTest, ACachedJobCarriesItsOptionsAndFilesButNoPreviewProperties)
{
    ContentFileMap files;
    AddContentFile(files, wxFileName("/cache/7/part-1.rtl"), L"run-1");
    AddContentFile(files, wxFileName("/cache/7/part-2.rtl"), L"run-2");
    const auto job = Convert(true, files);
    ASSERT_TRUE(job);

    // The comparison covers order and repeats as well as values. Exactly four properties come
    // before the options, which is why other tests skip 4 to reach them. The due date is read as
    // local time, hence LocalSeconds.
    const Properties expected = Join({{{"EnableFastImport", "false"},
                                       {"Copies", "3"},
                                       {"Url", "http://frontend.example/jobs/7"},
                                       {"DueDate", std::to_string(LocalSeconds(2010, 5, 12, 14, 30, 0))}},
                                      ROOT_OPTIONS,
                                      PRINTING_OPTIONS});
    EXPECT_EQ(job->m_properties, expected);
    EXPECT_FALSE(job->m_isPreview);
    EXPECT_EQ(job->m_queueEntryId, L"Q7");
    EXPECT_EQ(job->m_jobName, L"Banner 7");
    EXPECT_EQ(job->m_workspaceName, L"Proof") << "the last option element's";
    EXPECT_EQ(job->m_mediaProductId, L"Paper-36") << "the linked Media, not the pool's first";
    EXPECT_EQ(job->m_mediaType, 0);
    ASSERT_EQ(job->m_contentFileCount, 2);
    EXPECT_EQ(job->m_contentFiles[0].GetFullPath(), "/cache/7/part-1.rtl");
    EXPECT_EQ(job->m_runIds[1], L"run-2");
    // A cached job leaves the ink counts of all twelve slots at 0, although the same ticket gives
    // counts such as 10, 20 and 30 when converted as a preview.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(job->m_inkCounts.firstDropSize[i], 0);
        EXPECT_EQ(job->m_inkCounts.secondDropSize[i], 0);
        EXPECT_EQ(job->m_inkCounts.thirdDropSize[i], 0);
    }
}

TEST_F(JobConverterTest, APreviewJobAddsAspectColoursInksAndMargins)
{
    const auto job = Convert(false);
    ASSERT_TRUE(job);

    // Compared with the cached job, the GIF path and the aspect come in among the leading
    // properties and the colours, drops and margins follow the options. DwX and DwY are the page
    // size less the margins: 720 - 0.1 - 20 = 699.9 and 360 - 10 - 5 = 345. Numbers are written
    // with 17 digits, so 0.1 appears as 0.10000000000000001.
    const Properties expected = Join({{{"EnableFastImport", "true"},
                                       {"PathToGIF", "/cache/7/preview.gif"},
                                       {"Copies", "3"},
                                       {"AspectX", "300"},
                                       {"AspectY", "150.5"},
                                       {"Url", "http://frontend.example/jobs/7"},
                                       {"DueDate", std::to_string(LocalSeconds(2010, 5, 12, 14, 30, 0))}},
                                      ROOT_OPTIONS,
                                      PRINTING_OPTIONS,
                                      {{"Colors", "8"},
                                       {"ColorOrder", "CMYKcmkA"},
                                       {"DropsPerDot", "3"},
                                       {"BitsPerDot", "2"},
                                       {"WhiteSpaceBottom", "10"},
                                       {"WhiteSpaceLeft", "0.10000000000000001"},
                                       {"WhiteSpaceRight", "20"},
                                       {"WhiteSpaceTop", "5"},
                                       {"DwX", "699.89999999999998"},
                                       {"DwY", "345"}}});
    EXPECT_EQ(job->m_properties, expected);
    EXPECT_TRUE(job->m_isPreview);
    ASSERT_EQ(job->m_contentFileCount, 1);
    EXPECT_EQ(job->m_contentFiles[0].GetFullPath(), "/cache/7/preview.gif");
    // The preview is not one of the ticket's runs, so there is no array of run IDs at all.
    EXPECT_EQ(job->m_runIds, nullptr);

    const QvORB::Adapter::InkCounts& counts = job->m_inkCounts;
    EXPECT_EQ(counts.firstDropSize[0], 10) << "truncated toward zero";
    EXPECT_EQ(counts.firstDropSize[1], -1);
    EXPECT_EQ(counts.secondDropSize[1], 21);
    EXPECT_EQ(counts.thirdDropSize[0], 30);
    EXPECT_EQ(counts.thirdDropSize[1], 31);
    // The ticket fills slots 0 and 1 only; the others keep 0.
    EXPECT_EQ(counts.firstDropSize[2], 0);
}

TEST_F(JobConverterTest, TheComponentLinkGivesCopiesAndAspect)
{
    const struct
    {
        const wchar_t* amount; // null: no Amount
        // Anything that is not a number of at least 1 becomes one copy, and a fraction is cut, so
        // 2.7 gives 2. The last amount is 2^32 + 1, which would turn into 1 in 32 bits;
        // -9223372036854775809 is one below the smallest 64-bit number.
        const char* copies;
    } cases[] = {{L"3", "3"},   {L"0", "1"},    {L"x", "1"},  {nullptr, "1"},
                 {L"2.7", "2"}, {L"-5", "1"},   {L"-1", "1"}, {L"-9223372036854775809", "1"},
                 {L"4294967297", "4294967297"}};
    JDF::KElement link = Element(L"ComponentLink");
    for (const auto& c : cases)
    {
        if (c.amount)
            link.SetAttribute(L"Amount", c.amount);
        else
            link.RemoveAttribute(L"Amount");
        EXPECT_EQ(Value(*Convert(true), "Copies"), c.copies) << (c.amount ? JDF::WString(c.amount).GetUTF8String() : "none");
    }

    JDF::KElement component = Element(L"Component");
    // One attribute is removed and the other left empty, and both count as not given: the aspect
    // falls back to 600 and 360.
    component.RemoveAttribute(L"ZQL:AspectX");
    component.SetAttribute(L"ZQL:AspectY", L"");
    auto job = Convert(false);
    EXPECT_EQ(Value(*job, "AspectX"), "600");
    EXPECT_EQ(Value(*job, "AspectY"), "360");

    // A Component that is not there: copies still 1, no aspect, margins
    // against a size of 0.
    link.DeleteNode();
    job = Convert(false);
    EXPECT_EQ(Value(*job, "Copies"), "1");
    EXPECT_EQ(Value(*job, "AspectX"), "<none>");
    // The height counts as 0, so only the margins are left: 0 - 10 - 5 = -15.
    EXPECT_EQ(Value(*job, "DwY"), "-15");
}

TEST_F(JobConverterTest, UrlAndDueDateFollowTheirNodes)
{
    printing.RemoveAttribute(L"CommentURL");
    EXPECT_EQ(Value(*Convert(true), "Url"), DEFAULT_URL);

    // A LastEnd too short to be a date: now.
    JDF::KElement rootInfo = root.GetNodeInfo();
    rootInfo.SetAttribute(L"LastEnd", L"2010-05-12");
    // The clock is read before and after the conversion, and the due date must lie between the two
    // readings, so the test does not depend on how long the conversion takes.
    const time_t before = std::time(nullptr);
    const int64_t due = std::stoll(Value(*Convert(true), "DueDate"));
    EXPECT_GE(due, before);
    EXPECT_LE(due, std::time(nullptr));

    // Only the DigitalPrinting node has a NodeInfo: no due date.
    rootInfo.DeleteNode();
    EXPECT_EQ(Value(*Convert(true), "DueDate"), "<none>");
}

TEST_F(JobConverterTest, TheJobNameIsTheOneTheDigitalPrintingNodeHasOrInherits)
{
    // Both nodes now have a name, and the DigitalPrinting node's own one goes first. The root's is
    // used only after that is removed.
    root.SetAttribute(L"DescriptiveName", L"Product 7");
    EXPECT_EQ(Convert(true)->m_jobName, L"Banner 7");
    printing.RemoveAttribute(L"DescriptiveName");
    EXPECT_EQ(Convert(true)->m_jobName, L"Product 7");
    root.RemoveAttribute(L"DescriptiveName");
    EXPECT_EQ(Convert(true)->m_jobName, L"") << "the job server's name comes from the file";
}

TEST_F(JobConverterTest, OneOptionElementGivesOneRun)
{
    // Takes away the DigitalPrinting node's own element and leaves the root's, so the options
    // appear once and the workspace is no longer overridden by "Proof".
    printing.GetElement(L"ZQL:MarloProp").DeleteNode();
    const auto job = Convert(true);
    // Skips EnableFastImport, Copies, Url and DueDate, which come before the options in a cached
    // job.
    EXPECT_EQ(Properties(job->m_properties.begin() + 4, job->m_properties.end()), ROOT_OPTIONS);
    EXPECT_EQ(job->m_workspaceName, L"Production");
}

TEST_F(JobConverterTest, OptionElementsAreFoundByTheirNamespace)
{
    const std::string uri = JDF::WString(JDF::ZQL_NAMESPACE_URI).GetUTF8String();
    const struct
    {
        // Put in place of "<ZQL:MarloProp", with URI standing for the real namespace. The rows
        // cover another prefix, no prefix but a default namespace, a prefix bound to another
        // namespace, and a bare name that takes whatever default namespace surrounds it.
        const char* start; // how each option element is written
        bool read;
    } cases[] = {{"<zql:MarloProp xmlns:zql=\"URI\"", true},
                 {"<MarloProp xmlns=\"URI\"", true},
                 {"<zql:MarloProp xmlns:zql=\"http://other.example/\"", false},
                 {"<MarloProp", false}};
    const std::string fixture = ReadFile(TEST_DATA_DIR L"/print-job.jdf");
    for (const auto& c : cases)
    {
        std::string start = c.start;
        // Two rows do not contain the placeholder and are used as they are.
        if (const size_t at = start.find("URI"); at != std::string::npos)
            start.replace(at, 3, uri);
        std::string text = fixture;
        // The search goes on from where the new text was put in. It ends because none of the
        // replacements begins with "<ZQL:MarloProp", the comparison being case-sensitive. Only the
        // start of a tag is rewritten, so an element with a separate end tag would no longer
        // parse.
        for (size_t at = text.find("<ZQL:MarloProp"); at != std::string::npos; at = text.find("<ZQL:MarloProp", at))
            text.replace(at, std::strlen("<ZQL:MarloProp"), start);
        // Parses the changed text and replaces the ticket from SetUp, which Convert would
        // otherwise go on using.
        ASSERT_NO_FATAL_FAILURE(Load(text));
        const auto job = Convert(true);
        const Properties options(job->m_properties.begin() + 4, job->m_properties.end());
        // Elements of another namespace are passed over completely: not even default values
        // appear, and the list ends after the first four properties.
        EXPECT_EQ(options, c.read ? Join({ROOT_OPTIONS, PRINTING_OPTIONS}) : Properties()) << start;
        EXPECT_EQ(job->m_workspaceName, c.read ? L"Proof" : L"") << start;
    }
}

TEST_F(JobConverterTest, AspectAndInkAttributesAreFoundByTheirNamespace)
{
    const std::string maker = JDF::WString(JDF::ZQL_NAMESPACE_URI).GetUTF8String();
    const std::string jdf = JDF::WString(JDF::JDF_NAMESPACE_URI).GetUTF8String();
    const struct
    {
        // The rows in turn: another prefix for the right namespace, a prefix for a foreign one, a
        // prefix for the JDF namespace, and the right namespace declared but not used by the
        // attributes. In XML an attribute without a prefix belongs to no namespace, so the last
        // row is not read either.
        std::string declaration; // in place of the fixture's xmlns:ZQL
        const char* prefix;      // in place of "ZQL:"
        bool read;
    } cases[] = {{"xmlns:zql=\"" + maker + "\"", "zql:", true},
                 {"xmlns:zql=\"http://other.example/\"", "zql:", false},
                 {"xmlns:jdf=\"" + jdf + "\"", "jdf:", false},
                 {"xmlns:zql=\"" + maker + "\"", "", false}};
    const std::string fixture = ReadFile(TEST_DATA_DIR L"/print-job.jdf");
    const std::string declared = "xmlns:ZQL=\"" + maker + "\"";
    for (const auto& c : cases)
    {
        std::string text = fixture;
        // Relies on the fixture declaring the prefix in exactly this form; otherwise find returns
        // npos and replace throws std::out_of_range.
        text.replace(text.find(declared), declared.size(), c.declaration);
        // Also ends with the empty prefix, since each pass removes one "ZQL:" and the other
        // prefixes are in lower case.
        for (size_t at = text.find("ZQL:"); at != std::string::npos; at = text.find("ZQL:", at))
            text.replace(at, 4, c.prefix);
        ASSERT_NO_FATAL_FAILURE(Load(text));
        const auto job = Convert(false);
        const std::string label = c.declaration + " " + c.prefix;
        // Attributes that are not read count as missing: the aspect takes its defaults 600 and
        // 360, while the drop properties below are left out and the counts stay 0.
        EXPECT_EQ(Value(*job, "AspectX"), c.read ? "300" : "600") << label;
        EXPECT_EQ(Value(*job, "AspectY"), c.read ? "150.5" : "360") << label;
        EXPECT_EQ(Value(*job, "DropsPerDot"), c.read ? "3" : "<none>") << label;
        EXPECT_EQ(Value(*job, "BitsPerDot"), c.read ? "2" : "<none>") << label;
        const QvORB::Adapter::InkCounts& counts = job->m_inkCounts;
        EXPECT_EQ(counts.firstDropSize[0], c.read ? 10 : 0) << label;
        EXPECT_EQ(counts.secondDropSize[1], c.read ? 21 : 0) << label;
        EXPECT_EQ(counts.thirdDropSize[1], c.read ? 31 : 0) << label;
    }
}

TEST_F(JobConverterTest, DropsPerDotChoosesTheArraysFilled)
{
    const struct
    {
        // Only a whole number counts. For 2.5 and "two" the outcome is the same as without the
        // attribute: no property, and just the first array filled. With 2 the second array is
        // filled as well, with 3 the third too.
        const wchar_t* dropsPerDot; // null: absent
        const char* property;
        int second;
        int third;
    } cases[] = {{L"1", "1", 0, 0},         {L"2", "2", 20, 0},        {L"3", "3", 20, 30},
                 {nullptr, "<none>", 0, 0}, {L"2.5", "<none>", 0, 0}, {L"two", "<none>", 0, 0}};
    JDF::KElement ink = Element(L"Ink");
    for (const auto& c : cases)
    {
        if (c.dropsPerDot)
            ink.SetAttribute(L"ZQL:DropsPerDot", c.dropsPerDot);
        else
            ink.RemoveAttribute(L"ZQL:DropsPerDot");
        const auto job = Convert(false);
        const std::string label = c.dropsPerDot ? JDF::WString(c.dropsPerDot).GetUTF8String() : "absent";
        EXPECT_EQ(Value(*job, "DropsPerDot"), c.property) << label;
        // The first drop size is read whatever DropsPerDot says.
        EXPECT_EQ(job->m_inkCounts.firstDropSize[0], 10) << label;
        EXPECT_EQ(job->m_inkCounts.secondDropSize[0], c.second) << label;
        EXPECT_EQ(job->m_inkCounts.thirdDropSize[0], c.third) << label;
    }
}

TEST_F(JobConverterTest, InksBeyondTheTwelfthAreIgnored)
{
    JDF::KElement ink = Element(L"Ink");
    // The fixture already fills slots 0 and 1, so the element made with i belongs in slot i: 102
    // goes to slot 2 and 111 to slot 11, the last. The two made with 12 and 13 have no slot left.
    for (int i = 2; i < 14; ++i)
        ink.AppendElement(L"Ink").SetAttribute(L"ZQL:FirstDropSizeDots", std::to_wstring(100 + i));
    const auto job = Convert(false);
    EXPECT_EQ(job->m_inkCounts.firstDropSize[11], 111);
    EXPECT_EQ(job->m_inkCounts.secondDropSize[0], 20) << "nothing written past the first array";
    EXPECT_EQ(job->m_inkCounts.thirdDropSize[0], 30);
    EXPECT_EQ(Value(*job, "BitsPerDot"), "2");
}

TEST_F(JobConverterTest, SeparationsWithoutALetterGiveNoCode)
{
    JDF::KElement order = Element(L"ColorantOrder");
    // The children are collected in a vector first, so deleting them does not disturb the loop.
    // The copy is needed because the loop variable is const; it refers to the same node.
    for (const JDF::KElement& separation : order.GetChildElementVector())
        JDF::KElement(separation).DeleteNode();
    // The names that do give a code are Lightyellow (y, lower case for a light ink), Spot (S),
    // BlackBold (K, not B) and CLEAR_INK (A). "Light" with nothing after it, the empty name and
    // "PaleLightCyan", where Light is not at the start, give none.
    for (const wchar_t* name : {L"Light", L"", L"PaleLightCyan", L"Lightyellow", L"Spot", L"BlackBold", L"CLEAR_INK"})
        order.AppendElement(L"SeparationSpec").SetAttribute(L"Name", name);
    const auto job = Convert(false);
    // Colors counts all seven separations, also those without a letter, so it can be larger than
    // the length of ColorOrder, here 4.
    EXPECT_EQ(Value(*job, "Colors"), "7");
    EXPECT_EQ(Value(*job, "ColorOrder"), "ySKA");
}

TEST_F(JobConverterTest, WithoutAMediaLinkThePoolsFirstMediaCounts)
{
    // With the link in place the job gets Paper-36 and type 0; the change to Vinyl-54 and type 3
    // comes from this line alone.
    Element(L"MediaLink").DeleteNode();
    const auto job = Convert(true);
    EXPECT_EQ(job->m_mediaProductId, L"Vinyl-54");
    EXPECT_EQ(job->m_mediaType, 3);
}

TEST_F(JobConverterTest, AMediaLinkNamingNoMediaGivesNoMedia)
{
    JDF::KElement link = Element(L"MediaLink");
    // A link that leads to no Media is not treated like a missing link: the product ID stays empty
    // instead of falling back to Vinyl-54, the pool's first.
    for (const wchar_t* ref : {L"GONE", L"i1", L""})
    {
        link.SetAttribute(L"rRef", ref);
        const auto job = Convert(true);
        EXPECT_EQ(job->m_mediaProductId, L"") << JDF::WString(ref).GetUTF8String();
        EXPECT_EQ(job->m_mediaType, 0) << JDF::WString(ref).GetUTF8String();
    }
}

TEST_F(JobConverterTest, ATicketWithoutDigitalPrintingGivesNoJob)
{
    // The node itself stays in the ticket; changing its type is enough for the converter to find
    // nothing to print and return null without throwing.
    printing.SetType(L"Imposition");
    EXPECT_EQ(Convert(true), nullptr);
}

TEST_F(JobConverterTest, ContentFilesKeepTheirRowOrder)
{
    // Files made in an order unlike the rows', so heap addresses do not
    // follow the rows.
    std::vector<std::unique_ptr<wxFileName>> names;
    // Created as 3, 2, 1, so names[2] is "/c/1.rtl". The rows below are added as 1, 3, 2, which
    // matches neither the creation order nor the order of paths or run IDs, so sorting by any of
    // these would be noticed.
    for (const char* file : {"/c/3.rtl", "/c/2.rtl", "/c/1.rtl"})
        names.push_back(std::make_unique<wxFileName>(file));
    ContentFileMap files;
    AddContentFile(files, *names[2], L"r1");
    AddContentFile(files, *names[0], L"r3");
    AddContentFile(files, *names[1], L"r2");
    const auto job = Convert(true, files);
    ASSERT_EQ(job->m_contentFileCount, 3);
    EXPECT_EQ(job->m_contentFiles[0].GetFullPath(), "/c/1.rtl");
    EXPECT_EQ(job->m_contentFiles[1].GetFullPath(), "/c/3.rtl");
    EXPECT_EQ(job->m_contentFiles[2].GetFullPath(), "/c/2.rtl");
    // Run IDs are parallel to the files: index 1 holds "/c/3.rtl" and its own ID.
    EXPECT_EQ(job->m_runIds[1], L"r3");
}
