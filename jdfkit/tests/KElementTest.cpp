/*
 * Pins down the rules of the element handles: what reads and writes do on a null handle, how names
 * and prefixes are matched, which elements a typed handle accepts, and how attribute text becomes
 * numbers. The later tests deal with children held as ready-made text instead of nodes. They build
 * the same document both ways and require equal output. For this, WriteChildrenAs turns scratch
 * nodes into text, AppendWrittenChildren attaches that text to the real parent as WrittenNodes,
 * and Write2UTF8 or WriteOut passes the result on piece by piece to a callback.
 */
#include "TestDocuments.h"
#include "jdf/WrittenNodes.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

using namespace JDF;

namespace
{

// Compared with the text of the caught exception, so that a write failing for some other reason
// doesn't pass as a null check.
const wchar_t* const kNullMessage = L"Attempting operation on a NULL KElement";

} // namespace

TEST(KElementTest, ReadsOnANullElementGiveDefaults)
{
    const KElement none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.GetAttribute(L"ID"), L"");
    // The second argument is the namespace URI and the third the default, which a null handle
    // returns just as an element without the attribute would.
    EXPECT_EQ(none.GetAttribute(L"ID", L"", L"fallback"), L"fallback");
    EXPECT_FALSE(none.HasAttribute(L"ID"));
    EXPECT_EQ(none.GetIntAttribute(L"N"), 0);
    EXPECT_FALSE(none.GetBoolAttribute(L"B"));
    EXPECT_TRUE(none.GetElement(L"X").isNull());
    EXPECT_TRUE(none.GetChildByTagName(L"X").isNull());
    EXPECT_TRUE(none.GetParentNode().isNull());
    EXPECT_TRUE(none.GetOwnerDocument().isNull());
    EXPECT_EQ(none.GetText(), L"");
    EXPECT_EQ(none.ToString(), L"");
    EXPECT_TRUE(none.GetChildElementVector().empty());
    // Typed reads too, including enumerations and their defaults.
    const JDFNode node;
    EXPECT_EQ(node.GetType(), L"");
    // A null node reports the default, Active, so a caller who must tell the two apart has to ask
    // isNull() first.
    EXPECT_EQ(node.GetActivation(), JDFNode::Activation_Active);
    EXPECT_TRUE(node.GetvJDFNode().empty());
    EXPECT_TRUE(node.GetMatchingResource(L"RunList", JDFNode::ProcessUsage_Any).isNull());
}

TEST(KElementTest, WritesOnANullElementThrow)
{
    // The last two entries ignore their argument and make null handles of their own types, because
    // they call methods that KElement doesn't have.
    const std::vector<std::pair<const char*, std::function<void(KElement&)>>> writes = {
        {"SetAttribute", [](KElement& e) { e.SetAttribute(L"A", L"1"); }},
        {"SetAttribute int", [](KElement& e) { e.SetAttribute(L"A", 1); }},
        {"RemoveAttribute", [](KElement& e) { e.RemoveAttribute(L"A"); }},
        {"AppendElement", [](KElement& e) { e.AppendElement(L"X"); }},
        {"GetCreateElement", [](KElement& e) { e.GetCreateElement(L"X"); }},
        {"CopyElement", [](KElement& e) { e.CopyElement(KElement()); }},
        {"MergeElement", [](KElement& e) { e.MergeElement(KElement(), false); }},
        {"SetText", [](KElement& e) { e.SetText(L"t"); }},
        {"DeleteNode", [](KElement& e) { e.DeleteNode(); }},
        {"typed setter", [](KElement&) { JDFQueueEntry().SetStatus(JDFQueueEntry::QueueEntryStatus_Held); }},
        {"JMF init", [](KElement&) { JDFJMF().init(); }},
    };
    for (const auto& [what, write] : writes)
    {
        KElement none;
        try
        {
            write(none);
            // ADD_FAILURE lets the loop go on where FAIL would end the test, so one run names
            // every write that didn't throw.
            ADD_FAILURE() << what << " did not throw";
        }
        catch (const JDFException& exception)
        {
            EXPECT_EQ(exception.getMessage(), kNullMessage) << what;
        }
    }
}

TEST(KElementTest, TypedHandlesCheckTheElementName)
{
    JDFDoc doc = ParseText(L"<JMF><Query Type=\"Status\"/><Device DeviceID=\"d\"/></JMF>");
    KElement query = doc.GetRoot().GetElement(L"Query");
    // A Query element fits both the general JDFMessage and the specific JDFQuery.
    EXPECT_NO_THROW(JDFMessage message(query));
    EXPECT_NO_THROW(JDFQuery typed(query));
    try
    {
        JDFDevice device(query);
        FAIL() << "a Query became a Device";
    }
    catch (const JDFException& exception)
    {
        EXPECT_EQ(exception.getMessage(), L"Invalid constructor for JDFDevice: Query");
    }
    JDFDevice device;
    // Assignment checks the name as construction does: the root is a JMF and is refused. The
    // handle can still take a fitting element afterwards.
    EXPECT_THROW(device = doc.GetRoot(), JDFException);
    EXPECT_NO_THROW(device = doc.GetRoot().GetElement(L"Device"));
    EXPECT_EQ(device.GetDeviceID(), L"d");
    // A null element makes a null typed handle without complaint.
    EXPECT_TRUE(JDFCommand(KElement()).isNull());
}

TEST(KElementTest, ChildrenAndDeepSearchKeepDocumentOrder)
{
    JDFDoc doc = ParseText(L"<R><A n=\"1\"><B n=\"2\"><A n=\"3\"/></B></A><A n=\"4\"/>text</R>");
    KElement root = doc.GetRoot();
    EXPECT_EQ(root.NumChildElements(L"A"), 2);
    // The index counts from 0 among direct children of that name. The A with n=3 lies below B and
    // isn't counted, so index 1 is n=4 and index 2 is null.
    EXPECT_EQ(root.GetElement(L"A", L"", 1).GetAttribute(L"n"), L"4");
    EXPECT_TRUE(root.GetElement(L"A", L"", 2).isNull());
    std::wstring order;
    // The search goes depth first: 1, then the 3 nested inside it, then 4. Going level by level
    // would give 143.
    for (const KElement& a : root.GetChildrenByTagName(L"A"))
        order += a.GetAttribute(L"n");
    EXPECT_EQ(order, L"134");
    EXPECT_EQ(root.GetChildByTagName(L"A", L"", 1).GetAttribute(L"n"), L"3");
    EXPECT_EQ(root.GetChildByTagName(L"A", L"", 1).GetParentNode().GetNodeName(), L"B");
    EXPECT_EQ(root.GetText(), L"text");

    KElement created = root.GetCreateElement(L"C");
    // Finds the child made by the first call, which the count of 1 below confirms.
    EXPECT_EQ(root.GetCreateElement(L"C"), created);
    EXPECT_EQ(root.NumChildElements(L"C"), 1);
    // The owner document shares the tree with the handles.
    EXPECT_EQ(created.GetOwnerDocument().GetRoot(), root);
}

TEST(KElementTest, PrefixedNamesAreUsedAsWrittenWithoutADeclaration)
{
    JDFDoc doc = ParseText(L"<JDF><ZQL:Extra a=\"1\"/><vio:Thing ZQL:Flag=\"on\"/></JDF>");
    KElement root = doc.GetRoot();
    // With no declaration to resolve the prefix, the whole written name is what matches.
    EXPECT_EQ(root.GetElement(L"ZQL:Extra").GetAttribute(L"a"), L"1");
    EXPECT_EQ(root.GetElement(L"vio:Thing").GetAttribute(L"ZQL:Flag"), L"on");
    root.SetAttribute(L"cj:Mark", L"x");
    root.AppendElement(L"ZQL:New");
    const WString text = doc.Write2String();
    EXPECT_NE(text.find(L"cj:Mark=\"x\""), WString::npos);
    EXPECT_NE(text.find(L"<ZQL:New"), WString::npos);
}

TEST(KElementTest, NamespaceURIsMatchAnyPrefixAndAreDeclaredWhenMissing)
{
    JDFDoc doc = ParseText(L"<JDF xmlns:q=\"urn:q\"><q:Item/></JDF>");
    KElement root = doc.GetRoot();
    // When a URI is given, the prefix asked for doesn't matter: ZQL:Item finds q:Item because URI
    // and local name agree. Without the URI the prefix counts as written, and the next line finds
    // nothing.
    EXPECT_EQ(root.GetElement(L"ZQL:Item", L"urn:q").GetNodeName(), L"q:Item");
    EXPECT_TRUE(root.GetElement(L"ZQL:Item").isNull());
    EXPECT_EQ(root.GetElement(L"q:Item").GetNamespaceURI(), L"urn:q");

    // The document doesn't declare ZQL, so the call has to add xmlns:ZQL to the element besides
    // the attribute itself.
    root.SetAttribute(L"ZQL:Version", L"2", ZQL_NAMESPACE_URI);
    EXPECT_EQ(root.GetAttribute(L"xmlns:ZQL"), ZQL_NAMESPACE_URI);
    EXPECT_EQ(root.GetAttribute(L"ZQL:Version", ZQL_NAMESPACE_URI), L"2");
}

TEST(KElementTest, JDFNamesMatchAndStayInTheJDFNamespaceWrittenWithAPrefix)
{
    JDFDoc doc = ParseText(L"<jdf:JDF xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:v=\"urn:v\">"
                           L"<jdf:ResourcePool><jdf:Media ID=\"m\"/></jdf:ResourcePool><v:AuditPool/></jdf:JDF>");
    KElement root = doc.GetRoot();
    // The names are given without a prefix, yet they match jdf:ResourcePool and jdf:Media because
    // those are in the JDF namespace.
    EXPECT_EQ(root.GetElement(L"ResourcePool").GetElement(L"Media").GetAttribute(L"ID"), L"m");
    EXPECT_EQ(root.GetChildrenByTagName(L"Media").size(), 1u);
    // Another namespace's element of the same local name is not JDF's.
    EXPECT_TRUE(root.GetElement(L"AuditPool").isNull());

    // v:AuditPool doesn't count as present, so a new element is created, in the JDF namespace and
    // with the prefix that the document uses for it. The same call below must then return this
    // one.
    KElement pool = root.GetCreateElement(L"AuditPool");
    EXPECT_EQ(pool.GetNodeName(), L"jdf:AuditPool");
    EXPECT_EQ(pool.AppendElement(L"PhaseTime").GetNamespaceURI(), JDF_NAMESPACE_URI);
    EXPECT_EQ(root.GetCreateElement(L"AuditPool"), pool);
    // The existing pool must come back, with its Media. A newly created one would be empty and
    // give 0.
    EXPECT_EQ(root.GetCreateElement(L"ResourcePool").NumChildElements(L"Media"), 1);

    // Where JDF is the default namespace, or no namespace is declared, names
    // stay as given.
    for (const wchar_t* text : {L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:jdf=\"urn:other\"/>",
                                L"<JDF/>"})
    {
        // The JDFDoc isn't kept; the checks work through the root handle alone.
        KElement plain = ParseText(text).GetRoot();
        EXPECT_EQ(plain.AppendElement(L"AuditPool").GetNodeName(), L"AuditPool") << text;
        // In the first text jdf is bound to urn:other, so the prefix itself says nothing about the
        // JDF namespace and must be left as it is.
        EXPECT_EQ(plain.AppendElement(L"jdf:Other").GetNodeName(), L"jdf:Other") << text;
    }
}

TEST(KElementTest, ToStringStandsOnItsOwnWithTheNamespacesInScope)
{
    JDFDoc doc = ParseText(L"<JMF xmlns=\"urn:jdf\" xmlns:ZQL=\"urn:zql\"><Command Type=\"Resource\">"
                           L"<ResourceCmdParams ZQL:Mode=\"m\"/></Command></JMF>");
    // Both namespaces are declared on the JMF, outside the Command. The text has to repeat them,
    // or parsing it again would lose urn:jdf and leave ZQL undeclared.
    const WString text = doc.GetRoot().GetElement(L"Command").ToString();
    // rfind from position 0 can match only at the very start, so nothing may come before the
    // element.
    EXPECT_EQ(text.rfind(L"<Command", 0), 0u);
    JDFDoc again = ParseText(text);
    EXPECT_EQ(again.GetRoot().GetNamespaceURI(), L"urn:jdf");
    EXPECT_EQ(again.GetRoot().GetElement(L"ResourceCmdParams").GetAttribute(L"ZQL:Mode", L"urn:zql"), L"m");
    EXPECT_EQ(text.find(L"<?xml"), WString::npos);
}

TEST(KElementTest, CopyAndMergeTakeElementsFromAnyDocument)
{
    JDFDoc target = ParseText(L"<DeviceInfo DeviceStatus=\"Idle\"><ModuleStatus/></DeviceInfo>");
    JDFDoc source = ParseText(L"<DeviceInfo DeviceStatus=\"Running\" Extra=\"e\"><Device DeviceID=\"d1\"/></DeviceInfo>");
    KElement info = target.GetRoot();
    // Attributes of the source overwrite those of the target, Idle becoming Running, and new ones
    // are added. Children are joined: the Device comes in after the ModuleStatus, which stays.
    info.MergeElement(source.GetRoot(), false);
    EXPECT_EQ(info.GetAttribute(L"DeviceStatus"), L"Running");
    EXPECT_EQ(info.GetAttribute(L"Extra"), L"e");
    ASSERT_EQ(info.GetChildElementVector().size(), 2u);
    EXPECT_EQ(info.GetChildElementVector()[0].GetNodeName(), L"ModuleStatus");
    EXPECT_EQ(info.GetElement(L"Device").GetAttribute(L"DeviceID"), L"d1");
    // The source is untouched; a copy is independent of it.
    EXPECT_EQ(source.GetRoot().GetAttribute(L"DeviceStatus"), L"Running");
    // The second argument is the child to insert before, so the copy becomes the first child,
    // ahead of ModuleStatus. Its ID is then changed to show that the source element keeps d1.
    KElement copy = info.CopyElement(source.GetRoot().GetElement(L"Device"), info.GetElement(L"ModuleStatus"));
    copy.SetAttribute(L"DeviceID", L"d2");
    EXPECT_EQ(info.GetFirstChildElement().GetAttribute(L"DeviceID"), L"d2");
    EXPECT_EQ(source.GetRoot().GetElement(L"Device").GetAttribute(L"DeviceID"), L"d1");

    KElement doomed = info.GetElement(L"ModuleStatus");
    // Removes the element from the tree and also turns the handle it is called on into a null one.
    doomed.DeleteNode();
    EXPECT_TRUE(doomed.isNull());
    EXPECT_TRUE(info.GetElement(L"ModuleStatus").isNull());
}

TEST(KElementTest, NumbersAndFlagsReadWithFallbacks)
{
    JDFDoc doc = ParseText(L"<R I=\"42\" Bad=\"x\" R=\"30.9\" T=\"true\" F=\"false\" One=\"1\"/>");
    const KElement root = doc.GetRoot();
    EXPECT_EQ(root.GetIntAttribute(L"I"), 42);
    // "x" has no leading number at all, so the fallback is returned. Text that starts with digits
    // is read up to the first other character, as the next test shows with 12abc.
    EXPECT_EQ(root.GetIntAttribute(L"Bad", L"", 7), 7);
    EXPECT_EQ(root.GetIntAttribute(L"Missing", L"", -1), -1);
    EXPECT_DOUBLE_EQ(root.GetRealAttribute(L"R"), 30.9);
    EXPECT_TRUE(root.GetBoolAttribute(L"T"));
    // The default is true, so false can come only from the attribute's text. "Bad" below holds
    // neither flag word nor number and therefore gives the default.
    EXPECT_FALSE(root.GetBoolAttribute(L"F", L"", true));
    EXPECT_TRUE(root.GetBoolAttribute(L"One"));
    EXPECT_TRUE(root.GetBoolAttribute(L"Bad", L"", true));
}

TEST(KElementTest, WholeNumbersBeyondAnIntStopAtItsLimitsInsteadOfWrapping)
{
    // Cutting the value to 32 bits would turn 4294967297 into 1 and -4294967296 into 0; the
    // nearest limit is expected instead. The two longest values lie one beyond the range of a
    // signed 64-bit integer, so the limit must hold even where the text doesn't fit a long long. A
    // leading space is skipped.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"2147483647", INT_MAX},          {L"2147483648", INT_MAX},          {L"4294967297", INT_MAX},
        {L"9223372036854775808", INT_MAX}, {L"-2147483648", INT_MIN},         {L"-4294967296", INT_MIN},
        {L"-9223372036854775809", INT_MIN}, {L" 12abc", 12},                  {L"-3", -3},
    };
    for (const auto& [text, expected] : cases)
    {
        JDFDoc doc = ParseText(std::wstring(L"<R N=\"") + text + L"\"/>");
        EXPECT_EQ(doc.GetRoot().GetIntAttribute(L"N"), expected) << text;
    }
}

namespace
{
// Children written ahead, held as text.
class CTextNodes : public WrittenNodes
{
public:
    explicit CTextNodes(std::string text) : m_text(std::move(text)) {}
    // Hands over the whole text as one piece and passes the callback's answer back, so that a
    // refusal reaches the writer. The view points into m_text and is good only while this object
    // lives.
    bool WriteTo(const std::function<bool(std::string_view)>& write) const override { return write(m_text); }

private:
    std::string m_text;
};

// A JMF with a Queue holding a Device, then the entries from..to, then a
// Response after it; the entries appended as nodes, or written ahead in
// parts of `part` entries each when part is not 0.
JDFDoc QueueAnswer(int from, int to, int part)
{
    JDFDoc doc(JDFDoc::DocType_JMF);
    KElement response = doc.GetRoot().AppendElement(L"Response");
    KElement queue = response.AppendElement(L"Queue");
    queue.SetAttribute(L"QueueSize", to - from);
    queue.AppendElement(L"Device").SetAttribute(L"DeviceID", L"d<1>");
    // Both ways of building use this one function, so a difference in the output can't come from
    // different entries.
    const auto entry = [](KElement parent, int i) {
        KElement added = parent.AppendElement(L"QueueEntry");
        added.SetAttribute(L"QueueEntryID", WString(std::to_wstring(i)));
        // Quotes, a letter outside ASCII, & and < all need escaping or encoding, which both ways
        // must do alike.
        added.SetAttribute(L"JobID", L"job \"\u00e9\" & <" + std::to_wstring(i) + L">");
        // Every third entry gets a child with a carriage return in its text, so entries with and
        // without content are mixed. For 0 to 7 these are 0, 3 and 6.
        if (i % 3 == 0)
            added.AppendElement(L"Comment").SetText(L"line\r\nend");
    };
    // With 0 to 7 and part 3, first runs through 0, 3 and 6, giving parts of 3, 3 and 1 entries.
    // With part 0 the step can't be 0, which would never end, though the body leaves after one
    // turn anyway.
    for (int first = from; first < to; first += part ? part : to - from)
    {
        if (!part)
        {
            for (int i = from; i < to; ++i)
                entry(queue, i);
            break;
        }
        // A new scratch document for each part, so that its queue holds the entries of this part
        // alone.
        JDFDoc scratch(JDFDoc::DocType_JMF);
        KElement scratchQueue = scratch.GetRoot().AppendElement(L"Response").AppendElement(L"Queue");
        for (int i = first; i < std::min(first + part, to); ++i)
            entry(scratchQueue, i);
        std::string text;
        // The children are read from the scratch queue but written for the place below the real
        // queue, where the text will stand.
        WriteChildrenAs(scratchQueue, queue, text);
        // The text is held by a shared pointer because scratch and the local string end with this
        // turn, while the document is written later.
        AppendWrittenChildren(queue, std::make_shared<CTextNodes>(text));
    }
    doc.GetRoot().AppendElement(L"Response").SetAttribute(L"Type", L"Status");
    return doc;
}
} // namespace

TEST(KElementTest, ChildrenWrittenAheadInPartsWriteAsTheSameChildrenAsNodes)
{
    for (const auto& [from, to] : {std::pair<int, int>{0, 1}, {0, 7}, {5, 105}})
    {
        // The upper bounds 1, 7 and 105 differ, so this alone tells which range failed.
        SCOPED_TRACE(to);
        const std::string asNodes = QueueAnswer(from, to, 0).Write2UTF8String();
        for (int part : {1, 3, 50})
        {
            const JDFDoc written = QueueAnswer(from, to, part);
            EXPECT_EQ(written.Write2UTF8String(), asNodes) << part;
            std::string pieces;
            size_t count = 0;
            // Each piece is only a view, so its characters are copied at once. Returning true asks
            // for the next piece.
            EXPECT_TRUE(Write2UTF8(written, [&](std::string_view piece) {
                pieces.append(piece);
                ++count;
                return true;
            }));
            EXPECT_EQ(pieces, asNodes);
            // The number of parts, rounded up: 7 entries in parts of 3 give (7 + 2) / 3 = 3. More
            // calls are allowed, since the nodes around the parts are written too.
            EXPECT_GE(count, static_cast<size_t>((to - from + part - 1) / part)) << "handed on part by part";
            // Goes through the wide string and back, so the non-ASCII letters must survive both
            // conversions.
            EXPECT_EQ(written.Write2String().GetUTF8String(), asNodes);
        }
    }
    // A refused piece ends the writing.
    EXPECT_FALSE(Write2UTF8(QueueAnswer(0, 10, 2), [](std::string_view) { return false; }));
}

namespace
{
// Children written ahead whose text grows while the document is built.
class CGrowingNodes : public WrittenNodes
{
public:
    // Reads m_text at the time of writing, so whatever was appended after the object was attached
    // is included.
    bool WriteTo(const std::function<bool(std::string_view)>& write) const override { return write(m_text); }

    std::string m_text;
};

// Appends to root a Response whose Queue holds a Device and, written ahead,
// entries; the entries' written children are returned.
std::shared_ptr<const WrittenNodes> AppendQueueResponse(KElement root, int number)
{
    KElement response = root.AppendElement(L"Response");
    response.SetAttribute(L"ID", WString(L"r" + std::to_wstring(number)));
    KElement queue = response.AppendElement(L"Queue");
    queue.AppendElement(L"Device").SetAttribute(L"DeviceID", L"d & <1>");
    JDFDoc scratch(JDFDoc::DocType_JMF);
    KElement scratchQueue = scratch.GetRoot().AppendElement(L"Response").AppendElement(L"Queue");
    // number is both the ID and the count of entries, so response 0 covers a queue for which
    // nothing was written ahead.
    for (int i = 0; i < number; ++i)
        scratchQueue.AppendElement(L"QueueEntry").AppendElement(L"Comment").SetText(L"line\r\n" + std::to_wstring(i));
    std::string text;
    WriteChildrenAs(scratchQueue, queue, text);
    auto entries = std::make_shared<CTextNodes>(text);
    // The document shares ownership with the pointer returned, so a caller who keeps only a weak
    // pointer can see when the document lets go.
    AppendWrittenChildren(queue, entries);
    return entries;
}
} // namespace

TEST(KElementTest, ElementsWrittenOutOneByOneWriteAsTheDocumentThatKeptThem)
{
    for (int count : {1, 4})
    {
        SCOPED_TRACE(count);
        // The reference: the same responses, simply left in the document.
        JDFDoc kept(JDFDoc::DocType_JMF);
        for (int i = 0; i < count; ++i)
            AppendQueueResponse(kept.GetRoot(), i);

        JDFDoc writtenOut(JDFDoc::DocType_JMF);
        KElement root = writtenOut.GetRoot();
        auto aside = std::make_shared<CGrowingNodes>();
        // Attached while still empty and ahead of the responses. Its place among the children is
        // fixed now, and the text collected later is written there.
        AppendWrittenChildren(root, aside);
        for (int i = 0; i < count; ++i)
        {
            // The returned shared pointer ends with this statement, which leaves the document as
            // the only owner.
            std::weak_ptr<const WrittenNodes> entries = AppendQueueResponse(root, i);
            // Earlier turns took their responses out, so the first one found is the one just
            // appended.
            KElement response = root.GetElement(L"Response");
            ASSERT_TRUE(WriteOut(response, [&aside](std::string_view piece) {
                aside->m_text.append(piece);
                return true;
            }));
            // The response handle is still in scope, so letting go is the work of WriteOut and not
            // of the handle's end.
            EXPECT_TRUE(entries.expired()) << "the written children inside are let go";
            EXPECT_TRUE(root.GetElement(L"Response").isNull()) << "taken out of the document";
        }
        // No Response is left as a node by now: all of them come from the text in aside, in the
        // order in which they were written out.
        EXPECT_EQ(writtenOut.Write2UTF8String(), kept.Write2UTF8String());
    }

    // A refused piece: false, the element taken out all the same.
    JDFDoc doc(JDFDoc::DocType_JMF);
    std::weak_ptr<const WrittenNodes> entries = AppendQueueResponse(doc.GetRoot(), 3);
    KElement response = doc.GetRoot().GetElement(L"Response");
    EXPECT_FALSE(WriteOut(response, [](std::string_view) { return false; }));
    EXPECT_TRUE(entries.expired());
    EXPECT_TRUE(doc.GetRoot().GetElement(L"Response").isNull());
}
