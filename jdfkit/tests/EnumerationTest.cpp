/*
 * Tests how enumerations pass between numbers, enumerators and attribute text. EnumFromNumber
 * checks a number against the last enumerator, setters turn an enumerator into its name, and
 * getters turn text back. Numbers outside a list are skipped without throwing, and unknown text
 * reads as the enumerator at position zero. A table at the end pins single numbers to their names,
 * so reordering or inserting enumerators makes it fail.
 */
#include "TestDocuments.h"

#include <climits>
#include <functional>

using namespace JDF;

namespace
{

struct WriteCase
{
    int value;
    // Kept apart from the text "Unknown", which number 0 does write.
    const wchar_t* written; // nullptr: the attribute is not written
};

} // namespace

TEST(EnumerationTest, NumbersBecomeEnumeratorsOnlyInsideTheEnumeration)
{
    // Holds both sides of the range: negative numbers down to INT_MIN, then 9, one past the last
    // enumerator 8, and larger ones up to INT_MAX.
    const int outside[] = {-1, -2, INT_MIN, 9, 15, 16, 1000, INT_MAX};
    for (int value : outside)
        EXPECT_FALSE(EnumFromNumber(value, JDFQueueEntry::QueueEntryStatus_Aborted)) << value;
    EXPECT_EQ(EnumFromNumber(0, JDFQueueEntry::QueueEntryStatus_Aborted), JDFQueueEntry::QueueEntryStatus_Unknown);
    EXPECT_EQ(EnumFromNumber(8, JDFQueueEntry::QueueEntryStatus_Aborted), JDFQueueEntry::QueueEntryStatus_Aborted);
    // The last enumerator itself is still inside: 14 is accepted for this list and 15 refused.
    EXPECT_EQ(EnumFromNumber(14, JDFElement::Status_Pool), JDFElement::Status_Pool);
    EXPECT_FALSE(EnumFromNumber(15, JDFElement::Status_Pool));
    // The limit belongs to the enumeration passed in: 7 is refused here, though it would be valid
    // for a queue entry status.
    EXPECT_FALSE(EnumFromNumber(7, JDFDeviceInfo::DeviceStatus_Stopped));
    EXPECT_FALSE(EnumFromNumber(-1, JDFDeviceInfo::DeviceStatus_Stopped));
}

// Numbers past the list that the enumeration's range still holds (its
// enumerators run to 8, its values to 15).
TEST(EnumerationTest, SettersWriteNamesAndSkipNumbersOutsideTheList)
{
    const WriteCase cases[] = {{0, L"Unknown"}, {3, L"Held"}, {8, L"Aborted"}, {9, nullptr}, {15, nullptr}};
    for (const WriteCase& c : cases)
    {
        // A new document for each case, so a name left by an earlier case cannot hide a write that
        // was skipped.
        JDFDoc doc = ParseText(L"<QueueEntry/>");
        JDFQueueEntry entry = doc.GetRoot();
        EXPECT_NO_THROW(entry.SetStatus(static_cast<JDFQueueEntry::EnumQueueEntryStatus>(c.value)));
        if (c.written)
            EXPECT_EQ(entry.GetAttribute(L"Status"), c.written) << c.value;
        else
            EXPECT_FALSE(entry.HasAttribute(L"Status")) << c.value;
    }
    // Out of range leaves an earlier value alone.
    JDFDoc doc = ParseText(L"<QueueEntry Status=\"Running\"/>");
    JDFQueueEntry entry = doc.GetRoot();
    // 9 has no name in the list; the setter must neither write nor remove the attribute, so
    // Running is read back.
    entry.SetStatus(static_cast<JDFQueueEntry::EnumQueueEntryStatus>(9));
    EXPECT_EQ(entry.GetStatus(), JDFQueueEntry::QueueEntryStatus_Running);
}

TEST(EnumerationTest, GettersGivePositionZeroForUnknownTextAndTheDefaultWhenAbsent)
{
    // Covers the three situations: a known name on the root, unknown and empty text on the first
    // child, and no attributes on the second.
    JDFDoc doc = ParseText(L"<JDF Status=\"Completed\"><JDF Activation=\"Sleepy\" Status=\"\"/><JDF/></JDF>");
    JDFNode root = doc.GetJDFRoot();
    const JDFNode odd = root.GetElement(L"JDF", L"", 0);
    const JDFNode plain = root.GetElement(L"JDF", L"", 1);
    EXPECT_EQ(root.GetStatus(), JDFElement::Status_Completed);
    // Text that is present but not in the list gives position zero, not the default, which for
    // Activation is Active.
    EXPECT_EQ(odd.GetActivation(), JDFNode::Activation_Unknown);
    EXPECT_EQ(odd.GetStatus(), JDFElement::Status_Unknown);
    // Without the attribute the getter's default applies. It differs by attribute: Active for the
    // activation, Unknown for the status below.
    EXPECT_EQ(plain.GetActivation(), JDFNode::Activation_Active);
    EXPECT_EQ(plain.GetStatus(), JDFElement::Status_Unknown);
    // Names are case-sensitive.
    JDFDoc lower = ParseText(L"<Queue Status=\"held\"/>");
    EXPECT_EQ(JDFQueue(lower.GetRoot()).GetStatus(), JDFAutoQueue::Status_Unknown);
}

// The numbers are stored in the job database and passed between programs:
// they must never move.
TEST(EnumerationTest, StoredNumbersKeepTheirNames)
{
    struct Case
    {
        int value;
        const wchar_t* name;
        std::function<WString(int)> write;
    };
    // Makes a function that sets a number on a fresh root element and returns the text written for
    // it. The inner lambda captures by copy because it is used after this call has returned.
    auto written = [](const wchar_t* root, const wchar_t* attribute, std::function<void(KElement, int)> set) {
        return [=](int value) {
            JDFDoc doc = ParseText(WString(L"<") + root + L"/>");
            set(doc.GetRoot(), value);
            return doc.GetRoot().GetAttribute(attribute);
        };
    };
    auto entryStatus = written(L"QueueEntry", L"Status", [](KElement e, int v) {
        JDFQueueEntry(e).SetStatus(static_cast<JDFQueueEntry::EnumQueueEntryStatus>(v));
    });
    auto queueStatus = written(L"Queue", L"Status", [](KElement e, int v) {
        JDFQueue(e).SetStatus(static_cast<JDFAutoQueue::EnumStatus>(v));
    });
    auto nodeStatus = written(L"JDF", L"Status", [](KElement e, int v) {
        JDFNode(e).SetStatus(static_cast<JDFElement::EnumStatus>(v));
    });
    auto activation = written(L"JDF", L"Activation", [](KElement e, int v) {
        JDFNode(e).SetActivation(static_cast<JDFNode::EnumActivation>(v));
    });
    auto notificationClass = written(L"Notification", L"Class", [](KElement e, int v) {
        JDFNotification(e).SetClass(static_cast<JDFNotification::EnumClass>(v));
    });
    auto deviceStatus = written(L"DeviceInfo", L"DeviceStatus", [](KElement e, int v) {
        JDFDeviceInfo(e).SetDeviceStatus(static_cast<JDFDeviceInfo::EnumDeviceStatus>(v));
    });
    auto deviceDetails = written(L"StatusQuParams", L"DeviceDetails", [](KElement e, int v) {
        JDFStatusQuParams(e).SetDeviceDetails(static_cast<JDFStatusQuParams::EnumDeviceDetails>(v));
    });
    auto jobDetails = written(L"StatusQuParams", L"JobDetails", [](KElement e, int v) {
        JDFStatusQuParams(e).SetJobDetails(static_cast<JDFStatusQuParams::EnumJobDetails>(v));
    });
    auto packaging = written(L"SubmissionMethods", L"Packaging", [](KElement e, int v) {
        JDFSubmissionMethods(e).SetPackaging(static_cast<JDFSubmissionMethods::EnumPackaging>(v));
    });
    auto resourceStatus = written(L"Media", L"Status", [](KElement e, int v) {
        JDFResource(e).SetResStatus(static_cast<JDFResource::EnumStatus>(v));
    });
    // Needs no document, since TypeName maps the number straight to its name.
    auto messageType = [](int v) { return JDFMessage::TypeName(static_cast<JDFMessage::EnumType>(v)); };

    // A number has meaning only within its own enumeration: 4 is Removed for a queue entry but
    // Running for a queue, and 6 is Held, InProgress, Active, Stopped or Full elsewhere. Each row
    // therefore carries its own writer.
    const Case cases[] = {
        {1, L"Running", entryStatus},       {2, L"Waiting", entryStatus},      {3, L"Held", entryStatus},
        {4, L"Removed", entryStatus},       {5, L"Suspended", entryStatus},    {6, L"PendingReturn", entryStatus},
        {7, L"Completed", entryStatus},     {8, L"Aborted", entryStatus},      {4, L"Running", queueStatus},
        {6, L"Held", queueStatus},          {3, L"Ready", nodeStatus},         {6, L"InProgress", nodeStatus},
        {10, L"Stopped", nodeStatus},       {11, L"Completed", nodeStatus},    {6, L"Active", activation},
        {2, L"Information", notificationClass}, {4, L"Error", notificationClass}, {6, L"Stopped", deviceStatus},
        {2, L"Brief", deviceDetails},       {5, L"Capability", deviceDetails}, {6, L"Full", deviceDetails},
        {2, L"MIS", jobDetails},            {4, L"Full", jobDetails},          {1, L"MIME", packaging},
        {7, L"Available", resourceStatus},  {34, L"ReturnQueueEntry", messageType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.write(c.value), c.name) << c.value;
    // Checked as plain numbers, without going through attribute text.
    EXPECT_EQ(static_cast<int>(JDFNode::ProcessUsage_AnyInput), 1);
    EXPECT_EQ(static_cast<int>(JDFNode::ProcessUsage_AnyOutput), 2);
    EXPECT_EQ(static_cast<int>(JDFNode::ProcessUsage_Any), 3);
    EXPECT_EQ(static_cast<int>(JDFResourceLink::Usage_Output), 2);
}
