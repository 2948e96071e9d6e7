/*
 * Checks run lists whose partitions are RunList elements nested in a root RunList: numbering new
 * runs, expanding, removing children and finding the file URL. Each test parses the text into a
 * parser of its own, so its changes reach no other test. The URL sits in a FileSpec within a
 * LayoutElement, and a partition without one takes it from the partitions above. The wrapper
 * objects are handles on one tree, so a change made through one is visible through the others.
 */
#include "jdf/JDFNode.h"
#include "jdf/JDFParser.h"
#include "jdf/JDFResource.h"

#include <gtest/gtest.h>

using namespace JDF;

namespace
{
// A root run list with its file in a LayoutElement and one partition
// already numbered "1" (nested run lists only count as runs at the top).
const char* const RUN_LIST = "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\""
                             " Version=\"1.3\"><ResourcePool>"
                             "<RunList ID=\"R1\" Class=\"Parameter\" Status=\"Available\" NPage=\"4\" PartIDKeys=\"Run\">"
                             "<LayoutElement><FileSpec URL=\"file:///root.pdf\"/></LayoutElement>"
                             "<RunList Run=\"1\" Directory=\"file:///d/\"><RunList Run=\"nested\"/></RunList>"
                             "</RunList></ResourcePool></JDF>";

JDFRunList RootRunList(JDFParser& parser)
{
    // This cannot be an ASSERT, which returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(parser.StringParse(RUN_LIST));
    // Three RunList elements lie below the node, and the outermost comes first in document order,
    // so this finds R1.
    return JDFRunList(parser.GetDocument().GetJDFRoot().GetChildByTagName(L"RunList"));
}
} // namespace

TEST(RunListTest, AddRunTakesTheLowestFreeRunValueWithPagesAndFile)
{
    JDFParser parser;
    JDFRunList root = RootRunList(parser);

    // Run 1 is taken by the fixture, so the three calls get 0, 2 and 3.
    const JDFRunList first = root.AddRun(L"file:///a.pdf", 0, -1);
    const JDFRunList second = root.AddRun(L"file:///b.pdf", 3, 3);
    const JDFRunList third = root.AddRun(L"file:///c.pdf", 1, 2);

    EXPECT_EQ(first.GetRun(), L"0");
    // The two page numbers are written as a range, with -1 kept as it is. When both are equal, as
    // in the second run, a single number is written.
    EXPECT_EQ(first.GetAttribute(L"Pages"), L"0 ~ -1");
    EXPECT_EQ(first.GetFileURL(), L"file:///a.pdf");
    EXPECT_EQ(second.GetRun(), L"2");
    EXPECT_EQ(second.GetAttribute(L"Pages"), L"3");
    EXPECT_EQ(third.GetRun(), L"3");
    EXPECT_EQ(third.GetAttribute(L"Pages"), L"1 ~ 2");
    EXPECT_EQ(root.GetAttribute(L"PartIDKeys"), L"Run");
    // These are the runs 0 to 3. The partition named nested is a child of run 1 and is not
    // counted.
    EXPECT_EQ(root.GetChildrenWithAttribute(L"RunList", L"Run").size(), 4u);
}

TEST(RunListTest, RootTestAndExpandCopiesWhatLeavesLackButNotTheResourceOwnAttributes)
{
    JDFParser parser;
    JDFRunList root = RootRunList(parser);
    const JDFRunList zero(root.AddPartition(JDFResource::PartIDKey_Run, L"0"));
    // This search descends: run 1 has index 0 and its child index 1, ahead of the partition just
    // added at the end.
    const JDFRunList nested(root.GetChildByTagName(L"RunList", {}, 1));

    EXPECT_TRUE(root.IsRootResource());
    EXPECT_FALSE(zero.IsRootResource());
    EXPECT_FALSE(nested.IsRootResource());

    root.Expand();

    EXPECT_EQ(zero.GetFileURL(), L"file:///root.pdf");
    EXPECT_EQ(zero.GetAttribute(L"NPage"), L"4");
    // The ID and the partition keys belong to the resource as a whole. A copied ID would also
    // occur twice in the document.
    EXPECT_FALSE(zero.HasAttribute(L"ID"));
    EXPECT_FALSE(zero.HasAttribute(L"PartIDKeys"));
    // Values come from different levels: Directory from run 1 directly above, the file from the
    // root two levels up. Its own Run is not overwritten by the 1 above it.
    EXPECT_EQ(nested.GetAttribute(L"Directory"), L"file:///d/");
    EXPECT_EQ(nested.GetAttribute(L"Run"), L"nested");
    EXPECT_EQ(nested.GetFileURL(), L"file:///root.pdf");
    // The element between keeps its own and gets nothing copied.
    EXPECT_TRUE(JDFRunList(root.GetElement(L"RunList", {}, 0)).GetElement(L"LayoutElement").isNull());
    // The root keeps its file.
    EXPECT_EQ(root.GetFileURL(), L"file:///root.pdf");
}

TEST(RunListTest, RemoveChildRemovesOnlyTheNamedDirectChild)
{
    JDFParser parser;
    JDFRunList root = RootRunList(parser);

    // A FileSpec does exist, but inside the LayoutElement, so it is no direct child and nothing is
    // removed.
    EXPECT_FALSE(root.RemoveChild(L"FileSpec"));
    EXPECT_TRUE(root.RemoveChild(L"LayoutElement"));
    EXPECT_FALSE(root.RemoveChild(L"LayoutElement"));
    // Nothing lies above the root to inherit from, so without its LayoutElement the URL is empty.
    EXPECT_TRUE(root.GetFileURL().empty());
    EXPECT_EQ(root.NumChildElements(L"RunList"), 1);
}

TEST(RunListTest, PartitionsInheritTheLayoutElementOfThePartitionsAbove)
{
    JDFParser parser;
    JDFRunList root = RootRunList(parser);
    JDFRunList one(root.GetElement(L"RunList", {}, 0));
    JDFRunList nested(one.GetElement(L"RunList", {}, 0));

    // Found from above without changing anything.
    EXPECT_EQ(one.GetFileURL(), L"file:///root.pdf");
    EXPECT_EQ(nested.GetFileURL(), L"file:///root.pdf");
    EXPECT_EQ(nested.GetLayoutElement(), root.GetLayoutElement());
    // GetElement sees only the partition's own children, so this shows that reading the URL copied
    // nothing into it.
    EXPECT_TRUE(nested.GetElement(L"LayoutElement").isNull());

    // Writing the URL it already has changes nothing; another URL gives the
    // partition a copy of its own and leaves the others theirs.
    nested.SetFileURL(L"file:///root.pdf");
    EXPECT_TRUE(nested.GetElement(L"LayoutElement").isNull());
    nested.SetFileURL(L"file:///d/nested.pdf");
    EXPECT_FALSE(nested.GetElement(L"LayoutElement").isNull());
    EXPECT_EQ(nested.GetFileURL(), L"file:///d/nested.pdf");
    EXPECT_EQ(one.GetFileURL(), L"file:///root.pdf");
    EXPECT_EQ(root.GetFileURL(), L"file:///root.pdf");

    // A LayoutElementRef above counts as that partition's element.
    JDFParser referenced;
    ASSERT_TRUE(referenced.StringParse(
        "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n1\" Type=\"DigitalPrinting\" Version=\"1.3\">"
        "<ResourcePool><LayoutElement ID=\"LE\" Class=\"Parameter\" Status=\"Available\">"
        "<FileSpec URL=\"file:///ref.pdf\"/></LayoutElement>"
        "<RunList ID=\"R1\" Class=\"Parameter\" Status=\"Available\" PartIDKeys=\"Run\">"
        "<LayoutElementRef rRef=\"LE\"/><RunList Run=\"0\" Pages=\"0~1\"/></RunList></ResourcePool></JDF>"));
    // Index 0 is the resource R1 itself, and index 1 is its partition.
    JDFRunList leaf(referenced.GetDocument().GetJDFRoot().GetChildByTagName(L"RunList", {}, 1));
    EXPECT_EQ(leaf.GetFileURL(), L"file:///ref.pdf");
    leaf.SetFileURL(L"file:///other.pdf");
    // The copy has to lose the ID LE, or the reference in R1 would have two possible targets.
    EXPECT_FALSE(leaf.GetElement(L"LayoutElement").HasAttribute(L"ID"));
    // R1 still reads its URL through the reference, so the shared LayoutElement was not changed by
    // writing to the leaf.
    EXPECT_EQ(JDFRunList(referenced.GetDocument().GetJDFRoot().GetChildByTagName(L"RunList")).GetFileURL(),
              L"file:///ref.pdf");
}
