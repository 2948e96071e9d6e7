/*
 * Feeds device status-change records to the job auditor and checks what it leaves in the ticket's
 * audit pool and resources. DeviceTicket() makes a ticket by editing the text of device.jdf,
 * FinishedJob() makes the printer's record, and a case alters one or the other. Audit() stores the
 * ticket, has the auditor write the records in turn and returns the JDF as parsed from the
 * database, so the checks see what was saved. ResourceAudits() shortens the resource audits to
 * strings that a case compares whole, which also pins their order and rules out extra ones.
 */
#include "AuditorDatabase.h"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

using namespace JDF;

namespace
{
// Print times are offsets from this fixed second. It must stay far from the current time, because
// the process run test tells a reported time from a stamped one by its distance to now.
const time_t DEVICE_T0 = 1700000000;

// The ticket of device.jdf with each pair's first text replaced by the second.
std::wstring DeviceTicket(const std::vector<std::pair<std::wstring, std::wstring>>& edits = {})
{
    std::wstring text = AuditorDatabaseTest::Fixture("device.jdf");
    for (const auto& [from, to] : edits)
    {
        // Only the first occurrence is replaced, and each edit searches the text as the edits
        // before it left it. A text that is not found fails the test, so a change to device.jdf
        // cannot quietly turn a case into the unedited ticket.
        const size_t at = text.find(from);
        EXPECT_NE(at, std::wstring::npos) << WString(from).GetUTF8String();
        if (at != std::wstring::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

// Replaces the record's inks. The count is set first because pInks is then filled by index, from 0
// up to one below that count. Calling it again on a FinishedJob() record overrides the Cyan and
// Magenta set there.
void SetInks(MediaInkInfo& media, const std::vector<MediaInkInfo::Ink>& inks)
{
    media.SetInkCount(static_cast<int>(inks.size()));
    for (size_t index = 0; index < inks.size(); ++index)
        media.pInks[index] = inks[index];
}

// A status-change record of a finished sheet job on the paper "PAPER-A".
CDeviceJobEventInfo FinishedJob()
{
    // The figures below are chosen so that good and waste amounts differ in every unit, which lets
    // an expected string show which figure the auditor took. Tests change single fields of the
    // returned copy.
    CDeviceJobEventInfo info;
    info.nDeviceJobStatus = JDFElement::Status_Completed;
    info.dtPrintStart = MyDate(DEVICE_T0);
    // Ninety seconds after the start, which the process run shows as PT1M30S.
    info.dtPrintEnd = MyDate(DEVICE_T0 + 90);
    info.dResolutionX = 720;
    info.dResolutionY = 1440;
    info.strColorMode = L"CMYK";
    info.nTotalAmount = 12;
    MediaInkInfo& media = info.mediaInkInfo;
    media.strMediaProductID = L"PAPER-A";
    media.strMediaName = L"Banner X";
    // The printer reports a roll although the ticket's PAPER-A is a sheet media. The audit of
    // PAPER-A still counts sheets, so the unit of the ticket's media decides which amount is
    // written, not this one.
    media.nMediaUnit = JDFMedia::MediaUnit_Roll;
    media.nMediaThickness = 220;
    media.nMediaWidth = 1000;
    media.nMediaHeight = 2000;
    // The printed area includes the waste: the audits show 10 - 2 = 8 as good and 2 as waste.
    media.dPrintedArea = 10;
    media.dWasteArea = 2;
    // Sheets are not netted like area and length: 5 printed and 1 wasted appear as 5 good and 1
    // waste.
    media.dSheetsPrinted = 5;
    media.dSheetsWasted = 1;
    // Length includes the waste, as area does: 30 - 3.5 = 26.5 good and 3.5 waste.
    media.dPrintedLength = 30;
    media.dWasteLength = 3.5;
    // Total and waste of each ink. Cyan becomes 9 good and 1 waste; Magenta used nothing and must
    // not show up in the ink audit.
    SetInks(media, {{L"Cyan", 10, 1}, {L"Magenta", 0, 0}});
    return info;
}

// A ResourceAudit in short: its author, then each link with the ProductID
// (else the ID) of its target, then each PartAmount's partition and
// attributes.
std::wstring Describe(const KElement& audit)
{
    // A typical result is "QZ JDF: InkLink I1 | Cyan Good ActualAmount=9 | Cyan Waste
    // ActualAmount=1".
    std::wstring text = audit.GetAttribute(L"Author") + L":";
    for (const KElement& child : audit.GetChildElementVector())
    {
        const JDFResourceLink link(child);
        // The target is looked up through the link's rRef, so the text shows which resource the
        // audit really points to. I1 shows by its ID because it has no ProductID, while the media
        // show by theirs.
        const JDFResource target = link.GetTarget();
        text += L" " + link.GetNodeName() + L" "
                + (target.HasAttribute(L"ProductID") ? target.GetAttribute(L"ProductID") : target.GetID());
        for (const JDFPartAmount& amount : link.GetAmountPool().GetPartAmountVector())
        {
            text += L" |";
            // Separation is put before Condition by the key list, so the text does not depend on
            // how the partition is stored. A media amount has no Separation and starts with its
            // Condition.
            const mAttribute part = amount.GetPartMap();
            for (const wchar_t* key : {L"Separation", L"Condition"})
                if (part.count(key))
                    text += L" " + part.at(key);
            // The amounts keep the order in which the attribute map yields them. The expected
            // strings rely on it, for instance on ZQL:Area coming before ActualAmount.
            for (const auto& [name, value] : amount.GetAttributeMap())
                text += L" " + name + L"=" + value;
        }
    }
    return text;
}

// Reads the audits of node n1 in the order the pool returns them. Each call of the auditor gives
// the media audit first and then the ink audit, where both exist.
std::vector<std::wstring> ResourceAudits(const JDFDoc& doc)
{
    std::vector<std::wstring> audits;
    const JDFAuditPool pool = AuditorDatabaseTest::NodeWithID(doc, L"n1").GetAuditPool();
    for (const JDFAudit& audit : pool.GetAudits(JDFAudit::AuditType_ResourceAudit))
        audits.push_back(Describe(audit));
    return audits;
}

// Counts the media directly in the root's resource pool. device.jdf starts with two, M1 and M2, so
// 3 means that the auditor added one.
int MediaCount(const JDFDoc& doc)
{
    return doc.GetJDFRoot().GetElement(L"ResourcePool").NumChildElements(L"Media");
}
} // namespace

class DeviceAuditTest : public AuditorDatabaseTest
{
protected:
    // The row after the auditor wrote the records into the ticket, read
    // back from the database.
    JDFDoc Audit(const std::wstring& jdf, std::vector<CDeviceJobEventInfo> records)
    {
        // One auditor and one row serve all the records, so a later record is written on top of
        // the audits of the earlier ones. That is how cases with repeated calls see whether
        // something is added twice.
        CJDFTicketAccessController controller;
        CJobAuditor auditor(&controller);
        TicketTableRecord row = AddTicket(jdf);
        // The records are taken by value because the auditor wants a pointer to a record it may
        // change.
        for (CDeviceJobEventInfo& info : records)
            EXPECT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_STATUS_CHANGE), 0);
        const std::wstring stored = StoredJDF(row.m_queueEntryId);
        // The auditor has to update the caller's row as well as the database. If they differed,
        // the next record would start from an outdated ticket.
        EXPECT_EQ(stored, row.m_jdf);
        const JDFDoc doc = Parse(stored);
        EXPECT_FALSE(doc.isNull());
        return doc;
    }
};

// The printer's product id picks the audited media: the linked one if it matches, else another one
// of the pool, else a new one. A node without a link gets its pool's first media, and a link to
// nothing or to another kind of resource suppresses the media audit while the ink audit is still
// written.
TEST_F(DeviceAuditTest, TheMediaAuditLinksTheMediaThePrinterUsed)
{
    // The same ink audit closes every call's expectation, since no case here touches the inks:
    // Cyan 10 with 1 wasted gives 9 and 1.
    const std::wstring inks = L"QZ JDF: InkLink I1 | Cyan Good ActualAmount=9 | Cyan Waste ActualAmount=1";
    const struct
    {
        const char* name;
        std::wstring ticket;
        std::function<void(CDeviceJobEventInfo&)> change;
        // How often the same record is written. Twice for the unknown product id, to show that the
        // second call finds the media added by the first: four audits, but 2 + 1 = 3 media and not
        // 4.
        int calls;
        // The audits after all the calls, in pool order.
        std::vector<std::wstring> audits;
        int mediaCount;
        const wchar_t* mediaLink; // the rRef of the node's MediaLink afterwards
    } cases[] = {
        {"the linked media has the printer's product id", DeviceTicket(), [](CDeviceJobEventInfo&) {}, 1,
         {L"QZ JDF: MediaLink PAPER-A | Good ZQL:Area=8 ActualAmount=5 | Waste ZQL:Area=2 ActualAmount=1", inks}, 2, L"M1"},
        {"another media of the pool has it", DeviceTicket(),
         [](CDeviceJobEventInfo& info) { info.mediaInkInfo.strMediaProductID = L"PAPER-B"; }, 1,
         {L"QZ JDF: MediaLink PAPER-B | Good ZQL:Area=8 ZQL:Length=26.5 | Waste ZQL:Area=2 ZQL:Length=3.5", inks}, 2, L"M1"},
        {"an unknown product id adds one media, once", DeviceTicket(),
         [](CDeviceJobEventInfo& info) { info.mediaInkInfo.strMediaProductID = L"PAPER-X"; }, 2,
         {L"QZ JDF: MediaLink PAPER-X | Good ZQL:Area=8 ZQL:Length=26.5 | Waste ZQL:Area=2 ZQL:Length=3.5", inks,
          L"QZ JDF: MediaLink PAPER-X | Good ZQL:Area=8 ZQL:Length=26.5 | Waste ZQL:Area=2 ZQL:Length=3.5", inks},
         3, L"M1"},
        {"a media without unit counts length", DeviceTicket({{L" MediaUnit=\"Sheet\"", L""}}), [](CDeviceJobEventInfo&) {},
         1, {L"QZ JDF: MediaLink PAPER-A | Good ZQL:Area=8 ZQL:Length=26.5 | Waste ZQL:Area=2 ZQL:Length=3.5", inks}, 2, L"M1"},
        {"nothing printed writes no amounts", DeviceTicket(),
         [](CDeviceJobEventInfo& info) { info.mediaInkInfo.dPrintedArea = 0; }, 1, {L"QZ JDF: MediaLink PAPER-A", inks},
         2, L"M1"},
        {"a media link without target writes no media audit", DeviceTicket({{L"<MediaLink rRef=\"M1\"", L"<MediaLink rRef=\"GONE\""}}),
         [](CDeviceJobEventInfo&) {}, 1, {inks}, 2, L"GONE"},
        {"a media link to another kind of resource counts as none",
         DeviceTicket({{L"<MediaLink rRef=\"M1\"", L"<MediaLink rRef=\"I1\""}}), [](CDeviceJobEventInfo&) {}, 1,
         {inks}, 2, L"I1"},
        {"without a media link the first media is linked",
         DeviceTicket({{L"<MediaLink rRef=\"M1\" Usage=\"Input\"/>", L""}}),
         [](CDeviceJobEventInfo& info) { info.mediaInkInfo.strMediaProductID = L"PAPER-A"; }, 1,
         {L"QZ JDF: MediaLink PAPER-A | Good ZQL:Area=8 ActualAmount=5 | Waste ZQL:Area=2 ActualAmount=1", inks}, 2, L"M1"},
        {"a node without any media writes no media audit",
         DeviceTicket({{L"<MediaLink rRef=\"M1\" Usage=\"Input\"/>", L""},
                       {L"<Media ID=\"M1\" Class=\"Consumable\" Status=\"Available\" ProductID=\"PAPER-A\" "
                        L"MediaUnit=\"Sheet\" DescriptiveName=\"Coated A\"/>",
                        L""},
                       {L"<Media ID=\"M2\" Class=\"Consumable\" Status=\"Available\" ProductID=\"PAPER-B\" "
                        L"MediaUnit=\"Roll\" DescriptiveName=\"Vinyl B\"/>",
                        L""}}),
         [](CDeviceJobEventInfo&) {}, 1, {inks}, 0, L""},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        CDeviceJobEventInfo info = FinishedJob();
        // Each case starts from a new record and changes only what it is about. With a printed
        // area of 0 both amounts go, although the waste area is still 2.
        test.change(info);
        const JDFDoc doc = Audit(test.ticket, std::vector<CDeviceJobEventInfo>(test.calls, info));
        EXPECT_EQ(ResourceAudits(doc), test.audits);
        // The check after this one also covers tickets without a media link. Where the pool has
        // media the auditor adds a link to the first, so M1 is expected again; where it has none
        // the link stays missing and its rRef reads as empty.
        EXPECT_EQ(MediaCount(doc), test.mediaCount);
        // The node's own link is never redirected.
        EXPECT_EQ(doc.GetJDFRoot().GetResourceLinkPool().GetElement(L"MediaLink").GetAttribute(L"rRef"),
                  test.mediaLink);
    }
}

// The product id is in neither M1 nor M2, so the auditor has to build a media from the printer's
// record, and the media it was linked to must not be altered for it.
TEST_F(DeviceAuditTest, ANewMediaCarriesWhatThePrinterReports)
{
    CDeviceJobEventInfo info = FinishedJob();
    info.mediaInkInfo.strMediaProductID = L"PAPER-X";
    const JDFDoc doc = Audit(DeviceTicket(), {info});
    // Index 2 counts from zero: M1 and M2 come first and the new media is appended after them.
    const JDFMedia added(doc.GetJDFRoot().GetElement(L"ResourcePool").GetElement(L"Media", {}, 2));
    EXPECT_EQ(added.GetAttribute(L"Class"), L"Consumable");
    EXPECT_EQ(added.GetAttribute(L"Status"), L"Available");
    EXPECT_EQ(added.GetProductID(), L"PAPER-X");
    EXPECT_EQ(added.GetDescriptiveName(), L"Banner X");
    EXPECT_EQ(added.GetAttribute(L"MediaUnit"), L"Roll");
    // The thickness is copied as reported, without conversion of units.
    EXPECT_EQ(added.GetAttribute(L"Thickness"), L"220");
    // Width and height in one attribute, in that order.
    EXPECT_EQ(added.GetAttribute(L"Dimension"), L"1000 2000");
    // The audit's link refers to the media by ID, so a new media without one could not be
    // resolved.
    EXPECT_FALSE(added.GetID().empty());
    // The linked media is left as it was.
    const KElement linked = doc.GetJDFRoot().GetElement(L"ResourcePool").GetElement(L"Media");
    // The ID, Class, Status, ProductID, MediaUnit and DescriptiveName of M1. Any attribute the
    // auditor added to it would raise the count.
    EXPECT_EQ(linked.GetAttributeMap().size(), 6u);
    EXPECT_EQ(linked.GetAttribute(L"ProductID"), L"PAPER-A");

    // Media the printer names neither roll nor sheet: no unit, as JDF has
    // none for it.
    info.mediaInkInfo.strMediaProductID = L"BOARD-Y";
    info.mediaInkInfo.nMediaUnit = 0;
    // Audit() stores a new ticket, so the media of the first half is not in this pool and the
    // added one is at index 2 again.
    const JDFDoc board = Audit(DeviceTicket(), {info});
    const JDFMedia unknown(board.GetJDFRoot().GetElement(L"ResourcePool").GetElement(L"Media", {}, 2));
    EXPECT_EQ(unknown.GetProductID(), L"BOARD-Y");
    EXPECT_FALSE(unknown.HasAttribute(L"MediaUnit"));
}

// Each ink with any use gets a good and a waste amount under its separation, whether or not the
// ticket's colour pool knows the name. An ink that used nothing is left out.
TEST_F(DeviceAuditTest, InksAreAuditedPerSeparation)
{
    const struct
    {
        const char* name;
        std::wstring ticket;
        std::vector<MediaInkInfo::Ink> inks;
        // Good is total less waste: Light Cyan with 5 and 0.5 gives 4.5 and 0.5. Yellow with 2 and
        // 0 still gets a waste amount of 0, because only a wholly unused ink is dropped.
        std::wstring audit;
    } cases[] = {
        {"colours of the pool, a name it lacks and an unused ink", DeviceTicket(),
         {{L"Cyan", 10, 1}, {L"Light Cyan", 5, 0.5}, {L"Magenta", 0, 0}},
         L"QZ JDF: InkLink I1 | Cyan Good ActualAmount=9 | Cyan Waste ActualAmount=1"
         L" | Light Cyan Good ActualAmount=4.5 | Light Cyan Waste ActualAmount=0.5"},
        {"without a colour pool each ink keeps its name",
         DeviceTicket({{L"<ColorPool ID=\"CP1\" Class=\"Parameter\" Status=\"Available\">\n"
                        L"      <Color Name=\"Cyan\" CMYK=\"1 0 0 0\"/>\n"
                        L"      <Color Name=\"Magenta\" CMYK=\"0 1 0 0\"/>\n"
                        L"    </ColorPool>",
                        L""}}),
         {{L"Yellow", 2, 0}},
         L"QZ JDF: InkLink I1 | Yellow Good ActualAmount=2 | Yellow Waste ActualAmount=0"},

    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        CDeviceJobEventInfo info = FinishedJob();
        SetInks(info.mediaInkInfo, test.inks);
        const std::vector<std::wstring> audits = ResourceAudits(Audit(test.ticket, {info}));
        // The media audit is at index 0 and the ink audit at index 1. The test must stop here if
        // one is missing, as the next line would read past the end.
        ASSERT_EQ(audits.size(), 2u);
        EXPECT_EQ(audits[1], test.audit);
    }

    // Without an InkLink, or with one whose target is no ink, there is no
    // ink audit.
    CDeviceJobEventInfo info = FinishedJob();
    // The first ticket has no InkLink, the second has one that points to the media M2. The one
    // audit left is that of the media.
    for (const std::wstring& ticket : {DeviceTicket({{L"<InkLink rRef=\"I1\" Usage=\"Input\"/>", L""}}),
                                       DeviceTicket({{L"<InkLink rRef=\"I1\"", L"<InkLink rRef=\"M2\""}})})
        EXPECT_EQ(ResourceAudits(Audit(ticket, {info})).size(), 1u);
}

TEST_F(DeviceAuditTest, ResolutionColourModeComponentAndProcessRun)
{
    // Times as offsets from DEVICE_T0; -1 not set. A run without a time of the
    // printer's is written at the time of the audit (NOW), never in 1970.
    const int NOW = -2;
    // A missing time is taken from the other one, and both from the clock if neither is set. In
    // these cases the duration is zero, and so it is for an end before the start, where both times
    // are still written as reported instead of swapped.
    const struct
    {
        const char* name;
        int start;
        int end;
        // The duration as written: 90 seconds become PT1M30S, and a span that cannot be measured
        // becomes PT0S.
        const wchar_t* duration;
        int writtenStart;
        int writtenEnd;
    } runs[] = {
        {"a 90 second print", 0, 90, L"PT1M30S", 0, 90},
        {"no print times", -1, -1, L"PT0S", NOW, NOW},
        {"no print end", 0, -1, L"PT0S", 0, 0},
        {"no print start", -1, 90, L"PT0S", 90, 90},
        {"an end before the start", 90, 0, L"PT0S", 90, 0},
    };
    // Turns a written time back into an offset. Anything within ten minutes of the clock counts as
    // NOW, which leaves room for a slow run and for the seconds between the audit and this check.
    const auto written = [](const KElement& run, const wchar_t* name) {
        const time_t seconds = JDFDate(run.GetAttribute(name)).GetSecondsSinceEpoch();
        return std::abs(seconds - std::time(nullptr)) < 600 ? NOW : static_cast<int>(seconds - DEVICE_T0);
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        CDeviceJobEventInfo info = FinishedJob();
        // Zero is a real offset here, so only a negative one stands for a time that is not set,
        // which the record holds as MyDate(0).
        info.dtPrintStart = MyDate(run.start < 0 ? 0 : DEVICE_T0 + run.start);
        info.dtPrintEnd = MyDate(run.end < 0 ? 0 : DEVICE_T0 + run.end);
        const JDFDoc doc = Audit(DeviceTicket(), {info});
        const JDFNode node = doc.GetJDFRoot();
        const KElement processRun = node.GetAuditPool().GetAudit(0, JDFAudit::AuditType_ProcessRun);
        // The attributes below mean nothing on a missing audit, so the case ends here if no
        // process run was written.
        ASSERT_FALSE(processRun.isNull());
        EXPECT_EQ(processRun.GetAttribute(L"EndStatus"), L"Completed");
        EXPECT_EQ(processRun.GetAttribute(L"Duration"), run.duration);
        EXPECT_EQ(written(processRun, L"Start"), run.writtenStart);
        EXPECT_EQ(written(processRun, L"End"), run.writtenEnd);
        // Agent name and version come from the configuration set in SetUpTestSuite(), not from the
        // printer's record.
        EXPECT_EQ(processRun.GetAttribute(L"AgentName"), L"Connector");
        EXPECT_EQ(processRun.GetAttribute(L"AgentVersion"), L"3.1");

        const KElement pool = node.GetElement(L"ResourcePool");
        // The record's 720 and 1440 replace the ticket's "600 600".
        EXPECT_EQ(pool.GetElement(L"RenderingParams").GetElement(L"ObjectResolution").GetAttribute(L"Resolution"),
                  L"720 1440");
        EXPECT_EQ(pool.GetElement(L"ZQL:MachineProperties").GetElement(L"ZQL:FeaturePoolValues").GetAttribute(L"ColorMode"),
                  L"CMYK");
        // The component's amount is the record's nTotalAmount and has nothing to do with the sheet
        // counts 5 and 1.
        EXPECT_EQ(node.GetResourceLinkPool().GetElement(L"ComponentLink").GetAttribute(L"ActualAmount"), L"12");
    }

    // A resolution that is not a pair stays as it was.
    CDeviceJobEventInfo info = FinishedJob();
    // The record still carries 720 by 1440, so the old text can only survive because it is not two
    // numbers.
    const JDFDoc doc = Audit(DeviceTicket({{L"Resolution=\"600 600\"", L"Resolution=\"high\""}}), {info});
    EXPECT_EQ(doc.GetJDFRoot().GetChildByTagName(L"ObjectResolution").GetAttribute(L"Resolution"), L"high");
}

// The elements holding the colour mode are recognised by namespace, not by prefix. Only the first
// case binds its prefix to the maker's namespace and uses it on the elements, so only there does
// Gray become CMYK.
TEST_F(DeviceAuditTest, TheColorModeIsFoundByItsNamespaceAndAmountsStayInIt)
{
    const std::wstring maker = ZQL_NAMESPACE_URI;
    const struct
    {
        std::wstring declaration; // in place of the fixture's xmlns:ZQL
        std::wstring prefix;      // of MachineProperties and FeaturePoolValues
        // The colour mode after the audit. Gray is what the ticket had, so it means the auditor
        // did not take the elements for the maker's.
        const wchar_t* colorMode;
    } cases[] = {
        {L"xmlns:zql=\"" + maker + L"\"", L"zql:", L"CMYK"},
        {L"xmlns:zql=\"http://other.example/\"", L"zql:", L"Gray"},
        {L"xmlns:jdf=\"" + std::wstring(JDF_NAMESPACE_URI) + L"\"", L"jdf:", L"Gray"},
        {L"xmlns:zql=\"" + maker + L"\"", L"", L"Gray"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(WString(c.declaration + L" " + c.prefix).GetUTF8String());
        // The edits belong together: the start and end tag of MachineProperties must get the same
        // prefix, and that prefix must be declared, or the ticket would not parse. In the last
        // case the prefix is empty and the elements fall into the default namespace.
        const JDFDoc doc = Audit(DeviceTicket({{L"xmlns:ZQL=\"" + maker + L"\"", c.declaration},
                                               {L"<ZQL:MachineProperties>", L"<" + c.prefix + L"MachineProperties>"},
                                               {L"<ZQL:FeaturePoolValues", L"<" + c.prefix + L"FeaturePoolValues"},
                                               {L"</ZQL:MachineProperties>", L"</" + c.prefix + L"MachineProperties>"}}),
                                 {FinishedJob()});
        const JDFNode node = doc.GetJDFRoot();
        const KElement values = node.GetElement(L"ResourcePool")
                                    .GetElement(c.prefix + L"MachineProperties")
                                    .GetElement(c.prefix + L"FeaturePoolValues");
        EXPECT_EQ(values.GetAttribute(L"ColorMode"), c.colorMode);
        // The amounts the auditor adds are in the maker's namespace whatever
        // prefix the ticket binds it to.
        const KElement amount = node.GetAuditPool().GetAudit(0, JDFAudit::AuditType_ResourceAudit).GetChildByTagName(L"PartAmount");
        // Looked up by local name and namespace, so it holds for any prefix: 10 printed less 2
        // wasted.
        EXPECT_EQ(amount.GetAttribute(L"Area", maker), L"8");
    }
}

// The rest of the record is that of a successful print with amounts and both times, so the end
// status can only follow from the device's job status.
TEST_F(DeviceAuditTest, TheProcessRunEndsAsThePrinterEndedTheJob)
{
    const std::pair<int, const wchar_t*> endings[] = {
        {11, L"Completed"}, // printed
        {4, L"Aborted"},    // stopped or failed
        {9, L"Aborted"},    // canceled
        {12, L"Aborted"},   // deleted
    };
    for (const auto& [status, endStatus] : endings)
    {
        SCOPED_TRACE(status);
        CDeviceJobEventInfo info = FinishedJob();
        info.nDeviceJobStatus = status;
        const JDFDoc doc = Audit(DeviceTicket(), {info});
        const KElement run = doc.GetJDFRoot().GetAuditPool().GetAudit(0, JDFAudit::AuditType_ProcessRun);
        ASSERT_FALSE(run.isNull());
        EXPECT_EQ(run.GetAttribute(L"EndStatus"), endStatus);
    }
}

// The same full record is written for other reasons. The calls succeed, yet they must leave
// neither a resource audit nor a process run.
TEST_F(DeviceAuditTest, OnlyAStatusChangeWritesDeviceAudits)
{
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    for (int reason : {0, 1, 2, 3, 5})
    {
        SCOPED_TRACE(reason);
        // A new ticket for each reason, so that an audit wrongly written for one cannot show up
        // under the next.
        TicketTableRecord row = AddTicket(DeviceTicket());
        CDeviceJobEventInfo info = FinishedJob();
        ASSERT_EQ(auditor.WriteJDFAuditInfo(row, &info, static_cast<AUDITFOR>(reason)), 0);
        const JDFAuditPool pool = Parse(row.m_jdf).GetJDFRoot().GetAuditPool();
        EXPECT_TRUE(pool.GetAudit(0, JDFAudit::AuditType_ResourceAudit).isNull());
        EXPECT_TRUE(pool.GetAudit(0, JDFAudit::AuditType_ProcessRun).isNull());
    }
}

// A gang is written as one element with a part for each entry of the map and a closing part for
// the fraction that is left. Job and part IDs are looked up in the ticket rows by queue entry.
TEST_F(DeviceAuditTest, GangedPartsFollowInQueueEntryOrder)
{
    // Different job and part IDs, so that the output shows which row each part was filled from.
    const TicketTableRecord first = AddTicket(Fixture("no_auditpool.jdf"), L"JOB-1", L"PART-1");
    const TicketTableRecord second = AddTicket(Fixture("no_auditpool.jdf"), L"JOB-2", L"PART-2");
    const struct
    {
        const char* name;
        // The map sorts by queue entry ID whatever order it is filled in. The case lists its
        // entries backwards to show that the output follows the key.
        std::map<std::wstring, double> parts;
        // JobID, JobPartID, QueueEntryID and fraction, with "-" for a missing attribute. An entry
        // without a row keeps its fraction but has no job IDs; the last part has -1 as its queue
        // entry and holds the remaining fraction, even if the map is empty.
        std::vector<std::wstring> written;
    } cases[] = {
        {"rows and a missing row",
         {{L"zz-no-row", 0.125}, {second.m_queueEntryId, 0.25}, {first.m_queueEntryId, 0.5}},
         {L"JOB-1 PART-1 " + first.m_queueEntryId + L" 0.5", L"JOB-2 PART-2 " + second.m_queueEntryId + L" 0.25",
          L"- - zz-no-row 0.125", L"- - -1 0.125"}},
        {"an empty map", {}, {L"- - -1 0.125"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        CDeviceJobEventInfo info = FinishedJob();
        info.bGangedJob = true;
        info.gangedJobInfo.strName = L"Gang 7";
        info.gangedJobInfo.mapPartFractions = test.parts;
        // With the first case's parts this adds up to one: 0.5 + 0.25 + 0.125 + 0.125. All are
        // powers of two, so they print without rounding.
        info.gangedJobInfo.dRemainingFraction = 0.125;
        const JDFDoc doc = Audit(DeviceTicket(), {info, info});
        const vElement gangs = doc.GetJDFRoot().GetAuditPool().GetChildElementVector(L"ZQL:GangJobParams");
        // Every call appends its own.
        ASSERT_EQ(gangs.size(), 2u);
        for (const KElement& gang : gangs)
        {
            // The namespace is declared on the element itself, so its ZQL attributes do not depend
            // on a declaration further up in the ticket.
            EXPECT_EQ(gang.GetAttribute(L"xmlns:ZQL"), ZQL_NAMESPACE_URI);
            EXPECT_EQ(gang.GetAttribute(L"ZQL:Name"), L"Gang 7");
            std::vector<std::wstring> written;
            for (const KElement& part : gang.GetChildElementVector(L"ZQL:GangedPart"))
                written.push_back(part.GetAttribute(L"ZQL:JobID", {}, L"-") + L" "
                                  + part.GetAttribute(L"ZQL:JobPartID", {}, L"-") + L" "
                                  + part.GetAttribute(L"ZQL:QueueEntryID") + L" "
                                  + part.GetAttribute(L"ZQL:AssignedFraction"));
            EXPECT_EQ(written, test.written);
        }
    }
}
