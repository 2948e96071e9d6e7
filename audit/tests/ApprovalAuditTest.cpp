/*
 * Checks the colour verification results that CJobAuditor writes for proof jobs, from the event
 * record to the ticket read back from the database. Results builds the input with texts that tell
 * their own origin, while SetTexts and Group build the lines expected for it. ApprovalAudits
 * flattens the stored Approval pool into the same "name=text" form, so that one comparison covers
 * names, texts, order and anything written in excess. The tests cover result selection, reuse of
 * existing elements, and a ticket without an Approval node.
 */
#include "AuditorDatabase.h"

#include "jdf/Namespaces.h"

#include <set>
#include <vector>

using namespace JDF;

namespace
{
// The expected keys are spelled out here, apart from the writer's own table, so a changed spelling
// or order there fails the test. Odd capitals such as in "_dE_BLack" are part of the key.
const wchar_t* const MEASURES[] = {
    L"_dE_Cyan",
    L"_dE_Magenta",
    L"_dE_Yellow",
    L"_dE_BLack",
    L"_dE_Paper_White",
    L"_Avg_dE_All_Patches",
    L"_Max_dE_All_Patches",
    L"_Avg_dE_Over_CMYK_Patches",
    L"_Hue_Diff_Max_Avg_Gray_Patches",
    L"_Hue_Diff_Max_CMYK_Patches",
    L"_Max_dE_Peak_CMYK_Patches",
};

// count values "<group>.0", "<group>.1", ...
wxArrayString Values(const std::wstring& group, size_t count)
{
    // Each text names its group and position, so a value written under the wrong measure shows at
    // once: Values(L"M1", 3) gives "M1.0", "M1.1" and "M1.2".
    wxArrayString values;
    for (size_t index = 0; index < count; ++index)
        values.Add(group + L"." + std::to_wstring(index));
    return values;
}

// What a group writes, as "name=text" lines.
std::vector<std::wstring> Group(const std::wstring& group)
{
    std::vector<std::wstring> lines;
    for (size_t index = 0; index < 11; ++index)
    {
        std::wstring measure = MEASURES[index];
        // Position 7 differs by group: M1 expects "M1:_Avg_dE_Over_CMYK_patches=M1.7", while T1
        // keeps the capital, "T1:_Avg_dE_Over_CMYK_Patches=T1.7".
        if (group[0] == L'M' && index == 7)
            measure = L"_Avg_dE_Over_CMYK_patches";
        lines.push_back(group + L":" + measure + L"=" + group + L"." + std::to_wstring(index));
    }
    return lines;
}

// Joins the parts in the order given, which matters because the result is compared element by
// element with the children in document order.
std::vector<std::wstring> Lines(std::initializer_list<std::vector<std::wstring>> parts)
{
    std::vector<std::wstring> lines;
    for (const auto& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

std::vector<std::wstring> SetTexts(const std::wstring& number)
{
    return {L"Verification_Label_" + number + L"=label " + number,
            L"C" + number + L":CharacterizationData=data " + number,
            L"C" + number + L":DeltaEFormat=format " + number,
            L"C" + number + L":ComparisionMethod=method " + number};
}

// Both sets are filled whatever the mask says, so the mask alone decides what may appear: 1
// selects the first set, 2 the second, 3 both and 0 neither. The counts m, t and a apply to both
// sets.
CVerificationData Results(unsigned mask, bool passed, size_t m, size_t t, size_t a)
{
    CVerificationData results;
    results.nResultMask = mask;
    results.bPassed = passed;
    results.strLabel1 = L"label 1";
    results.strCharacterizationData1 = L"data 1";
    results.strDeltaEformat1 = L"format 1";
    results.strComparisionMethod1 = L"method 1";
    results.strLabel2 = L"label 2";
    results.strCharacterizationData2 = L"data 2";
    results.strDeltaEformat2 = L"format 2";
    results.strComparisionMethod2 = L"method 2";
    results.arrM1 = Values(L"M1", m);
    results.arrT1 = Values(L"T1", t);
    results.arrA1 = Values(L"A1", a);
    results.arrM2 = Values(L"M2", m);
    results.arrT2 = Values(L"T2", t);
    results.arrA2 = Values(L"A2", a);
    return results;
}

// The Approval pool's Comment, the Notification's Class and TimeStamp and
// every child of the Notification as "name=text", with the namespaces the
// children are in.
struct SApprovalAudits
{
    std::wstring comment;
    std::wstring notificationClass;
    std::wstring timeStamp;
    std::vector<std::wstring> lines;
    std::set<std::wstring> namespaces;
    // Counted because the other fields come from the first Notification alone and would not show
    // that a second one had been added.
    int notifications = 0;
};

SApprovalAudits ApprovalAudits(const JDFDoc& doc)
{
    SApprovalAudits audits;
    const JDFAuditPool pool = AuditorDatabaseTest::NodeWithID(doc, L"n2").GetAuditPool();
    audits.comment = pool.GetElement(L"Comment").GetText();
    audits.notifications = pool.NumChildElements(L"Notification");
    const KElement notification = pool.GetElement(L"Notification");
    audits.notificationClass = notification.GetAttribute(L"Class");
    audits.timeStamp = notification.GetAttribute(L"TimeStamp");
    for (const KElement& child : notification.GetChildElementVector())
    {
        audits.lines.push_back(child.GetNodeName() + L"=" + child.GetText());
        const std::wstring name = child.GetNodeName();
        const size_t colon = name.find(L':');
        // The maker's namespace, or one below it named after the prefix.
        const std::wstring below = colon == std::wstring::npos ? L"" : L"/" + name.substr(0, colon);
        // "M1:_dE_Cyan" must be in the namespace ending in "/M1", "Verifier_Status" in the maker's
        // own. A child in the right place adds the same fixed word, any other its own name, so a
        // failed comparison names the element at fault.
        audits.namespaces.insert(child.GetNamespaceURI() == ZQL_NAMESPACE_URI + below ? L"maker's" : name);
    }
    return audits;
}
} // namespace

class ApprovalAuditTest : public AuditorDatabaseTest
{
};

TEST_F(ApprovalAuditTest, ColourVerificationResultsGoIntoTheApprovalPool)
{
    const std::vector<std::wstring> passed = {L"Verifier_Status=Verification Passed"};
    // The calls of a case run in order on one ticket, and lines is what the Notification holds
    // after the last. A list of 10 values is one short of the 11 measures, so its whole group is
    // missing, not just one line; of 12 values the last is dropped. In the two-call case the
    // second call has mask 1 and empty T and A lists, so the status and the M1 group are rewritten
    // where they stand and the rest stays from the first call.
    const struct
    {
        const char* name;
        std::vector<CVerificationData> calls;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"no result set, failed", {Results(0, false, 11, 11, 11)}, {L"Verifier_Status=Verification Failed"}},
        {"first set: 11 values written, 10 left out, 12 cut to 11", {Results(1, true, 11, 10, 12)},
         Lines({passed, SetTexts(L"1"), Group(L"M1"), Group(L"A1")})},
        {"second set only", {Results(2, true, 11, 11, 11)},
         Lines({passed, SetTexts(L"2"), Group(L"M2"), Group(L"T2"), Group(L"A2")})},
        {"both sets", {Results(3, true, 11, 11, 11)},
         Lines({passed, SetTexts(L"1"), Group(L"M1"), Group(L"T1"), Group(L"A1"), SetTexts(L"2"), Group(L"M2"),
                Group(L"T2"), Group(L"A2")})},
        {"a later call updates in place and keeps what it leaves out",
         {Results(3, true, 11, 11, 11), Results(1, false, 11, 0, 0)},
         Lines({{L"Verifier_Status=Verification Failed"}, SetTexts(L"1"), Group(L"M1"), Group(L"T1"), Group(L"A1"),
                SetTexts(L"2"), Group(L"M2"), Group(L"T2"), Group(L"A2")})},
    };
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        TicketTableRecord row = AddTicket(Fixture("approval.jdf"));
        // The row is reused on purpose: a successful call puts the stored text back into it, so
        // the next call builds on the audits of the one before.
        for (const CVerificationData& results : test.calls)
        {
            CDeviceJobEventInfo info;
            info.verificationData = results;
            ASSERT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_PRINTING_PROGRESS), 0);
        }
        // Read from the database and not from the row, so the check also proves that the audits
        // were saved.
        const JDFDoc doc = Parse(StoredJDF(row.m_queueEntryId));
        ASSERT_FALSE(doc.isNull());
        const SApprovalAudits audits = ApprovalAudits(doc);
        EXPECT_EQ(audits.comment, L"Color Verification results added!");
        EXPECT_EQ(audits.notificationClass, L"Information");
        EXPECT_EQ(audits.notifications, 1);
        EXPECT_EQ(audits.lines, test.lines);
        // An audit as JDF has it, its results extensions of the maker's,
        // never in JDF's namespace nor with an undeclared prefix.
        EXPECT_NE(audits.timeStamp, L"");
        EXPECT_EQ(audits.namespaces, std::set<std::wstring>{L"maker's"});
    }
}

TEST_F(ApprovalAuditTest, AnEarlierCommentAndNotificationAreReused)
{
    const std::wstring ticket = [] {
        std::wstring text = Fixture("approval.jdf");
        const std::wstring created = L"<Created ID=\"a1\" TimeStamp=\"2024-01-02T10:00:00+00:00\"/>";
        // The fixture must contain this exact Created element; otherwise find returns npos and
        // replace throws. The inserted Notification has another Class, no TimeStamp and a child of
        // its own, so the test sees the first replaced, the second added and the third kept.
        text.replace(text.find(created), created.size(),
                     created + L"<Comment>reviewed</Comment><Notification Class=\"Warning\"><Note/></Notification>");
        return text;
    }();
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    TicketTableRecord row = AddTicket(ticket);
    CDeviceJobEventInfo info;
    info.verificationData = Results(0, true, 0, 0, 0);
    ASSERT_EQ(auditor.WriteJDFAuditInfo(row, &info, AUDITFOR_STATUS_CHANGE), 0);
    const SApprovalAudits audits = ApprovalAudits(Parse(StoredJDF(row.m_queueEntryId)));
    EXPECT_EQ(audits.comment, L"Color Verification results added!");
    EXPECT_EQ(audits.notificationClass, L"Information");
    EXPECT_EQ(audits.notifications, 1);
    EXPECT_EQ(audits.lines, (std::vector<std::wstring>{L"Note=", L"Verifier_Status=Verification Passed"}));
    EXPECT_NE(audits.timeStamp, L"") << "a Notification found without a TimeStamp gets one";
}

TEST_F(ApprovalAuditTest, ATicketWithoutApprovalGetsNoResultsFromTheSharedAuditor)
{
    CJDFTicketAccessController controller;
    CJobAuditor auditor(&controller);
    CDeviceJobEventInfo info;
    info.verificationData = Results(3, true, 11, 11, 11);
    // The proof ticket goes first, so the auditor has already worked with an Approval pool when
    // the plain one arrives with the same results in its record.
    TicketTableRecord proof = AddTicket(Fixture("approval.jdf"));
    ASSERT_EQ(auditor.WriteJDFAuditInfo(proof, &info, AUDITFOR_PRINTING_PROGRESS), 0);
    TicketTableRecord plain = AddTicket(Fixture("combined.jdf"));
    ASSERT_EQ(auditor.WriteJDFAuditInfo(plain, &info, AUDITFOR_PRINTING_PROGRESS), 0);

    const JDFNode root = Parse(StoredJDF(plain.m_queueEntryId)).GetJDFRoot();
    EXPECT_TRUE(root.GetChildByTagName(L"Notification").isNull());
    EXPECT_TRUE(root.GetChildByTagName(L"Comment").isNull());
    EXPECT_TRUE(root.GetChildByTagName(L"Verifier_Status").isNull());
}
