/*
 * Tests the ticket queries of CJDFUtils and the reading of queue submission parameters. Larger
 * checks use the shared queries.jdf; edge cases are short XML texts built in tables and loaded
 * into a fresh CJDFUtils each time. Many tests seed their output variables with a telling value
 * first, to show whether a call replaces, appends to or leaves alone what the caller had. Expected
 * codes are written as plain numbers, so a change to the constants in the sources shows up here.
 */
#include "JDFUtils.h"
#include "QueueSubmissionParams.h"

#include <gtest/gtest.h>

namespace
{
// Each test loads this file into its own object, so changes made to the ticket in one test do not
// reach another.
const std::string QUERIES_FIXTURE = std::string(TEST_DATA_DIR) + "/queries.jdf";

// The element is left open: whoever uses it must add the content and the closing tag. Its type
// makes it the node the printing queries work on.
const wchar_t* const JDF_HEAD = L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n\" Type=\"DigitalPrinting\">";

std::vector<std::wstring> IdsOf(const JDF::vElement& elements)
{
    std::vector<std::wstring> ids;
    // Runs are named by their Run attribute; "(list)" stands for a run list without one, such as
    // the top of a tree.
    for (const JDF::KElement& element : elements)
        ids.push_back(element.GetAttribute(L"Run", {}, L"(list)"));
    return ids;
}

std::vector<std::wstring> IdsOf(const std::vector<JDF::JDFMedia>& media)
{
    std::vector<std::wstring> ids;
    for (const JDF::JDFMedia& one : media)
        ids.push_back(one.GetID());
    return ids;
}

// The JDF node of a run list given as text, inside a DigitalPrinting node.
JDF::JDFRunList RunListOf(CJDFUtils& utils, const std::wstring& runList)
{
    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value. The document is loaded into the caller's utils, which is still there when the
    // returned run list is used.
    EXPECT_EQ(utils.InitFromString(std::wstring(JDF_HEAD) + L"<ResourcePool>" + runList + L"</ResourcePool></JDF>"), 0);
    // For nested lists this takes the outer one, which is the root of the tree to be counted.
    return JDF::JDFRunList(utils.GetActiveNode().GetChildByTagName(L"RunList"));
}
} // namespace

TEST(JDFQueriesTest, PagesAreCountedWithinNPageAndSummedOverTheTree)
{
    // Ranges are cut one by one and then added: with NPage 10, "0~3 12~15 8~20" gives 4 + 0 + 2 =
    // 6. Without NPage the page count is 0, so no range lies within it and the result is 0.
    // Without Pages, NPage itself is the count. One leaf with unreadable Pages makes the whole
    // tree -1, although its sibling has 3 pages. 2000000000 + 147483647 is exactly the largest
    // 32-bit int and still counts; the row after it goes over and gives -1.
    const struct
    {
        const wchar_t* runList;
        int pages;
    } cases[] = {
        {L"<RunList NPage=\"10\" Pages=\"0~3\"/>", 4},
        {L"<RunList NPage=\"10\" Pages=\"12~15\"/>", 0},
        {L"<RunList NPage=\"10\" Pages=\"8~20\"/>", 2},
        {L"<RunList NPage=\"10\" Pages=\"0~3 12~15 8~20\"/>", 6},
        {L"<RunList NPage=\"10\" Pages=\"0~-1\"/>", 10},
        {L"<RunList Pages=\"0~3\"/>", 0},
        {L"<RunList NPage=\"7\"/>", 7},
        {L"<RunList><RunList NPage=\"3\"/><RunList NPage=\"4\"/></RunList>", 7},
        {L"<RunList><RunList NPage=\"3\"/><RunList NPage=\"4\" Pages=\"zero~two\"/></RunList>", -1},
        {L"<RunList><RunList NPage=\"2000000000\"/><RunList NPage=\"147483647\"/></RunList>", 2147483647},
        {L"<RunList><RunList NPage=\"2000000000\"/><RunList NPage=\"2000000000\"/></RunList>", -1},
    };
    for (const auto& c : cases)
    {
        CJDFUtils utils;
        EXPECT_EQ(utils.RunListCountPagesRecurse(RunListOf(utils, c.runList)), c.pages) << c.runList;
    }
}

TEST(JDFQueriesTest, RunListsOfTheTicketAreFoundCountedAndLinked)
{
    CJDFUtils utils(QUERIES_FIXTURE.c_str());
    EXPECT_EQ(utils.RunListCountPages(), 9);
    JDF::JDFRunList runList;
    ASSERT_EQ(utils.GetRunList(runList), 0);
    // The top list is absent from the answer; it would show as "(list)" if it named a file of its
    // own.
    EXPECT_EQ(IdsOf(utils.GetRuns(runList)), (std::vector<std::wstring>{L"r1", L"r2"}));

    CJDFUtils ownFile;
    // The middle child names a file but has no Run, so it is left out. The outer list has no Run
    // either but is kept for its own file, and it comes last because children are gathered first.
    JDF::JDFRunList withOwnFile = RunListOf(
        ownFile, L"<RunList><RunList Run=\"a\"><LayoutElement><FileSpec URL=\"a.pdf\"/></LayoutElement></RunList>"
                 L"<RunList><LayoutElement><FileSpec URL=\"skipped.pdf\"/></LayoutElement></RunList>"
                 L"<RunList Run=\"b\"><LayoutElement><FileSpec URL=\"b.pdf\"/></LayoutElement></RunList>"
                 L"<LayoutElement><FileSpec URL=\"all.pdf\"/></LayoutElement></RunList>");
    EXPECT_EQ(IdsOf(ownFile.GetRuns(withOwnFile)), (std::vector<std::wstring>{L"a", L"b", L"(list)"}));

    // Appended under any usage; the lookup below then asks for the Document usage, which is what
    // PutRunList links with.
    JDF::JDFResource added = utils.GetActiveNode().AppendMatchingResource(L"RunList", JDF::JDFNode::ProcessUsage_Any);
    JDF::JDFRunList addedRunList(added);
    ASSERT_EQ(utils.PutRunList(addedRunList), 0);
    EXPECT_EQ(utils.GetActiveNode().GetMatchingResource(L"RunList", JDF::JDFNode::ProcessUsage_Document), added);

    CJDFUtils noPrinting;
    ASSERT_EQ(noPrinting.InitFromString(L"<JDF ID=\"p\" Type=\"Product\"/>"), 0);
    EXPECT_EQ(noPrinting.RunListCountPages(), -1);
    // The run list belongs to another ticket, but the call ends at the missing printing node
    // before it uses it.
    EXPECT_EQ(noPrinting.PutRunList(addedRunList), -1);
}

TEST(JDFQueriesTest, MediaOfTheTicketAndWhatTheyLack)
{
    CJDFUtils utils(QUERIES_FIXTURE.c_str());
    std::vector<JDF::JDFMedia> media;
    ASSERT_EQ(utils.GetJobMedia(media), 0);
    EXPECT_EQ(IdsOf(media), (std::vector<std::wstring>{L"m1", L"m2"}));
    // Starts with one null link; a size of 2 afterwards shows that the old content was dropped.
    std::vector<JDF::JDFResourceLink> links{JDF::JDFResourceLink()};
    ASSERT_EQ(utils.GetJobMediaLinks(links), 0);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].GetrRef(), L"m2");

    // The first medium alone gives 0 below, so the missing Dimension, and the missing catalog ID
    // in the next line, belong to m2.
    EXPECT_EQ(utils.JobMediaNotReady(media), 2);
    EXPECT_EQ(utils.JobMediaPCIDReady(media), 8);
    EXPECT_EQ(utils.JobMediaPCIDReady({media[0]}), 0);
    EXPECT_EQ(utils.JobMediaNotReady({media[0]}), 0);
    // The two checks differ on an empty list: nothing lacks a catalog ID, hence 0, but a job
    // without media is not ready, hence -1.
    EXPECT_EQ(utils.JobMediaPCIDReady({}), 0);
    EXPECT_EQ(utils.JobMediaNotReady({}), -1);
    // With the product ID and the location gone as well, m2 has all three lacks and the bits add
    // up to 7.
    media[1].RemoveAttribute(L"ProductID");
    media[1].GetElement(L"Location").DeleteNode();
    EXPECT_EQ(utils.JobMediaNotReady(media), 1 + 2 + 4);

    CJDFUtils::ConvertEngineMIDToZQLEngineMID(media[0]);
    EXPECT_EQ(media[0].GetAttribute(L"EngineMID", JDF::ZQL_NAMESPACE_URI), L"E7");
    // The plain attribute stays beside its namespaced copy.
    EXPECT_EQ(media[0].GetAttribute(L"EngineMID"), L"E7");
}

TEST(JDFQueriesTest, ThePaperCatalogIdIsFoundByItsNamespace)
{
    const std::wstring maker = JDF::ZQL_NAMESPACE_URI;
    // The namespace URI decides, not the prefix: ZQL and zql both work when bound to the maker's
    // URI, and zql fails when bound to another. The last row fails because in XML a default
    // namespace does not apply to attributes without a prefix.
    const struct
    {
        std::wstring media; // the Media's declaration and catalog id
        int result;
    } cases[] = {
        {L"xmlns:ZQL=\"" + maker + L"\" ZQL:QKPaperCatalogID=\"7\"", 0},
        {L"xmlns:zql=\"" + maker + L"\" zql:QKPaperCatalogID=\"7\"", 0},
        {L"xmlns:zql=\"http://other.example/\" zql:QKPaperCatalogID=\"7\"", 8},
        {L"xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\" jdf:QKPaperCatalogID=\"7\"", 8},
        {L"xmlns=\"" + maker + L"\" QKPaperCatalogID=\"7\"", 8},
    };
    for (const auto& c : cases)
    {
        CJDFUtils utils;
        ASSERT_EQ(utils.InitFromString(std::wstring(JDF_HEAD) + L"<ResourcePool><Media ID=\"m\" " + c.media
                                       + L"/></ResourcePool></JDF>"),
                  0);
        const JDF::JDFMedia media(utils.GetActiveNode().GetChildByTagName(L"Media"));
        EXPECT_EQ(utils.JobMediaPCIDReady({media}), c.result) << JDF::WString(c.media).GetUTF8String();
    }
}

TEST(JDFQueriesTest, MediaCatalogsComeFromPaperCatalogsAndResourcePools)
{
    // A document whose root is no JDF node is held all the same; only its
    // root node cannot be taken (-3).
    const struct
    {
        const wchar_t* document;
        int loaded;
        int result;
        std::vector<std::wstring> ids;
        const wchar_t* error;
    } cases[] = {
        {L"<PaperCatalog><Media ID=\"a\"/><Other/><Media ID=\"b\"/></PaperCatalog>", -3, 0, {L"old", L"a", L"b"},
         L""},
        {L"<JDF ID=\"n\" Type=\"Product\"><ResourcePool><Media ID=\"c\"/></ResourcePool></JDF>", 0, 0,
         {L"old", L"c"}, L""},
        {L"<JDF ID=\"n\" Type=\"Product\"/>", 0, -1, {L"old"}, L""},
        {L"<Catalog><Media ID=\"d\"/></Catalog>", -3, -1, {L"old"},
         L"JDF Exception in GetMediaCatalog while getting resource pool\n"},
    };
    // The seed medium comes from a document of its own; found media must be appended behind it.
    JDF::JDFDoc other(0);
    JDF::JDFMedia old(other.GetRoot().AppendElement(L"Media"));
    old.SetID(L"old");
    for (const auto& c : cases)
    {
        CJDFUtils utils;
        ASSERT_EQ(utils.InitFromString(c.document), c.loaded) << c.document;
        std::vector<JDF::JDFMedia> media{old};
        EXPECT_EQ(utils.GetMediaCatalog(media), c.result) << c.document;
        EXPECT_EQ(IdsOf(media), c.ids) << c.document;
        // Searching back from position 0 can match only at the start, so the library's own message
        // after the line break is not pinned down.
        EXPECT_EQ(utils.GetErrors().rfind(c.error, 0), 0u) << c.document;
    }
}

TEST(JDFQueriesTest, CopyResourceTakesTheSourceButKeepsTheTargetsId)
{
    CJDFUtils utils(QUERIES_FIXTURE.c_str());
    std::vector<JDF::JDFMedia> media;
    ASSERT_EQ(utils.GetJobMedia(media), 0);
    JDF::JDFResource sameDocument(media[1]);
    // Both media are in one document, so nothing is copied: m2 still has no Dimension, although m1
    // has one.
    utils.CopyResource(sameDocument, media[0]);
    EXPECT_FALSE(media[1].HasAttribute(L"Dimension"));

    JDF::JDFDoc other(0);
    JDF::JDFResource target(other.GetRoot().AppendElement(L"Media"));
    target.SetID(L"t");
    // Weight is there to be removed: a copy replaces the target's attributes and does not just add
    // to them.
    target.SetAttribute(L"Weight", L"80");
    utils.CopyResource(target, media[0]);
    EXPECT_EQ(target.GetID(), L"t");
    EXPECT_FALSE(target.HasAttribute(L"Weight"));
    EXPECT_EQ(target.GetAttribute(L"Dimension"), L"595 842");
    EXPECT_FALSE(target.GetElement(L"Location").isNull());

    // Copied again, the target holds the source's children once, and its
    // old ones no more; a target without an ID takes none from the source.
    target.AppendElement(L"Stale");
    utils.CopyResource(target, media[0]);
    EXPECT_EQ(target.NumChildElements(), media[0].NumChildElements());
    EXPECT_EQ(target.NumChildElements(L"Location"), 1);
    EXPECT_TRUE(target.GetElement(L"Stale").isNull());
    // The merge would bring the ID m1 along, so its absence shows that it was taken off again.
    JDF::JDFResource unnamed(other.GetRoot().AppendElement(L"Media"));
    utils.CopyResource(unnamed, media[0]);
    EXPECT_FALSE(unnamed.HasAttribute(L"ID"));
    EXPECT_EQ(unnamed.GetAttribute(L"Dimension"), L"595 842");
}

TEST(JDFQueriesTest, MiscReadsLastEndCustomerAndJobName)
{
    CJDFUtils utils(QUERIES_FIXTURE.c_str());
    std::wstring jobName;
    // Filled beforehand because GetMisc appends the customer to the caller's text.
    std::wstring customer = L"Customer: ";
    std::wstring lastEnd;
    long seconds = -1;
    ASSERT_EQ(utils.GetMisc(jobName, customer, lastEnd, seconds), 0);
    EXPECT_EQ(jobName, L"Spring poster");
    EXPECT_EQ(customer, L"Customer: C-77 Print Buyers Ltd");
    EXPECT_EQ(lastEnd, L"2024-03-05 14:30");
    // As seconds since 1970 this is 2024-03-05 13:30:59 UTC. The text above shows the same moment
    // one hour ahead of UTC, without its seconds.
    EXPECT_EQ(seconds, 1709645459L);
    ASSERT_EQ(utils.GetMisc(jobName, customer, lastEnd, seconds), 0);
    EXPECT_EQ(customer, L"Customer: C-77 Print Buyers LtdC-77 Print Buyers Ltd") << "appended, never emptied";

    // A ticket with little to read is still a success. An unreadable LastEnd gives an empty text
    // and 0, replacing the values left from the ticket above. The only contact is a Billing one
    // and has no customer ID, so its organization name stands alone.
    CJDFUtils bare;
    ASSERT_EQ(bare.InitFromString(std::wstring(JDF_HEAD) +
                                  L"<ResourcePool><NodeInfo ID=\"i\" LastEnd=\"not a date\"/><CustomerInfo ID=\"c\">"
                                  L"<Contact ContactTypes=\"Billing\"><Company OrganizationName=\"Only\"/></Contact>"
                                  L"</CustomerInfo></ResourcePool><ResourceLinkPool><NodeInfoLink rRef=\"i\" "
                                  L"Usage=\"Input\"/><CustomerInfoLink rRef=\"c\" Usage=\"Input\"/>"
                                  L"</ResourceLinkPool></JDF>"),
              0);
    jobName = L"kept";
    // Cleared by hand, since the call would otherwise append to the text from the first ticket.
    customer.clear();
    ASSERT_EQ(bare.GetMisc(jobName, customer, lastEnd, seconds), 0);
    // Without a job name in the ticket, the caller's text is left alone.
    EXPECT_EQ(jobName, L"kept");
    EXPECT_EQ(customer, L"Only");
    EXPECT_EQ(lastEnd, L"");
    EXPECT_EQ(seconds, 0);

    CJDFUtils none;
    ASSERT_EQ(none.InitFromString(L"<JDF ID=\"x\" Type=\"Approval\"/>"), 0);
    EXPECT_EQ(none.GetMisc(jobName, customer, lastEnd, seconds), -1);
}

TEST(JDFQueriesTest, FinalProductAmountFromTheLinkOrItsPartAmounts)
{
    double amount = 0;
    CJDFUtils utils(QUERIES_FIXTURE.c_str());
    ASSERT_EQ(utils.GetFinalProductAmount(amount), 0);
    EXPECT_EQ(amount, 150);

    // A link without Amount, or no link at all, counts as one product and not as a failure.
    const struct
    {
        const wchar_t* link;
        double amount;
    } cases[] = {
        {L"<ComponentLink rRef=\"c\" Usage=\"Output\" Amount=\"25\"/>", 25},
        {L"<ComponentLink rRef=\"c\" Usage=\"Output\"/>", 1},
        {L"", 1},
    };
    for (const auto& c : cases)
    {
        CJDFUtils one;
        ASSERT_EQ(one.InitFromString(std::wstring(JDF_HEAD) + L"<ResourceLinkPool>" + c.link +
                                     L"</ResourceLinkPool></JDF>"),
                  0);
        // Reset so that an amount left from the case before cannot pass for a new one.
        amount = 0;
        EXPECT_EQ(one.GetFinalProductAmount(amount), 0) << c.link;
        EXPECT_EQ(amount, c.amount) << c.link;
    }
}

TEST(QueueSubmissionParamsTest, KeywordsAreReadWithTheirDefaults)
{
    // The attributes are placed inside the QueueSubmissionParams tag. The root declares the cj
    // prefix, without which cj:BoxNumber and the others would not be well-formed names.
    auto jmf = [](const std::wstring& attributes) {
        return L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:cj=\"urn:cj\"><Command Type=\"SubmitQueueEntry\">"
               L"<QueueSubmissionParams URL=\"cid:j\" " +
               attributes + L"/></Command></JMF>";
    };
    // The Box row sets destination 1 without any DestinationAfterHold. An unknown HoldType gives
    // -1 and keeps the seeded 99, yet Box in the same element is still read. The unknown "Shelf"
    // keeps destination 99 while its text is stored, and the box number is read all the same.
    const struct
    {
        std::wstring attributes;
        int result;
        bool hold;
        int queueOrBox;
        int destination;
        int holdType;
        std::wstring destinationText;
        std::wstring box;
    } cases[] = {
        {L"", 0, false, 0, 0, 1, L"", L"0"},
        {L"cj:QueueOrBox=\"Box\"", 0, false, 2, 1, 1, L"", L"0"},
        {L"Hold=\"true\" cj:QueueOrBox=\"Queue\" cj:HoldType=\"AfterRIP\" cj:BoxNumber=\"12\" "
         L"cj:DestinationAfterHold=\"Box\"",
         0, true, 1, 1, 2, L"Box", L"12"},
        {L"cj:HoldType=\"Sometime\" cj:QueueOrBox=\"Box\"", -1, false, 2, 1, 99, L"", L"0"},
        {L"cj:DestinationAfterHold=\"Shelf\" cj:BoxNumber=\"3\"", -1, false, 0, 99, 1, L"Shelf", L"3"},
    };
    for (const auto& c : cases)
    {
        QueueSubParams params;
        // 99 is no index of any table, so it tells a field that was kept from one set to its
        // default.
        params.nHoldType = 99;
        params.nDestAfterHold = 99;
        std::wstring error = L"untouched";
        EXPECT_EQ(GetJDFQueueSubmissionParamFromString(jmf(c.attributes), params, error), c.result) << c.attributes;
        EXPECT_EQ(params.bHold, c.hold) << c.attributes;
        EXPECT_EQ(params.nQueueOrBox, c.queueOrBox) << c.attributes;
        EXPECT_EQ(params.nDestAfterHold, c.destination) << c.attributes;
        EXPECT_EQ(params.nHoldType, c.holdType) << c.attributes;
        EXPECT_EQ(params.strDestAfterHold, c.destinationText) << c.attributes;
        EXPECT_EQ(params.strBoxNumber, c.box) << c.attributes;
        // Holds for the -1 rows too: an unknown keyword changes the result but gives no error
        // text.
        EXPECT_EQ(error, L"untouched") << c.attributes;
    }
}

TEST(QueueSubmissionParamsTest, TextsWithoutParametersFailWithAnError)
{
    // Three ways to fail: text that does not parse, a JMF without the parameters, and parameters
    // under a root that is not JMF.
    for (const wchar_t* text : {L"<JMF><Command", L"<JMF><Command Type=\"SubmitQueueEntry\"/></JMF>",
                                L"<JDF><QueueSubmissionParams/></JDF>"})
    {
        QueueSubParams params;
        std::wstring error;
        EXPECT_EQ(GetJDFQueueSubmissionParamFromString(text, params, error), -1) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(QueueSubmissionParamsTest, KeywordIndexAndPlainPaper)
{
    EXPECT_EQ(GetIndexOfKeyInArrayOfwstrings(sQorBox, 3, L"Box"), 2);
    EXPECT_EQ(GetIndexOfKeyInArrayOfwstrings(sHoldType, 3, L"beforerip"), -1);
    // "Box" is the second entry, but a count of 1 ends the search before it.
    EXPECT_EQ(GetIndexOfKeyInArrayOfwstrings(sDestAfterHold, 1, L"Box"), -1);
    // Case does not matter for the type, code 17 rules out even plain paper, and "Plainly" shows
    // that the whole word must match.
    const struct
    {
        const wchar_t* type;
        int code;
        bool plain;
    } cases[] = {{L"PLAIN", 3, true}, {L"Plain", 17, false}, {L"Coated", 3, false}, {L"Plainly", 3, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainPaperAndNotTransparent(c.type, c.code), c.plain) << c.type;
}
