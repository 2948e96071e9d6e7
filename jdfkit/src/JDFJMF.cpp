/*
 * Builds and searches JMF messages. The root is filled by init with version, sender, time stamp
 * and namespaces; AppendMessageElement then adds messages, each with a fresh ID and a type. A
 * message's family is its element name and its type is an attribute, and the searches filter by
 * these two. The sender ID is shared by the whole process under a lock and copied into a root at
 * init, so it must be set before that.
 */
#include "jdf/JDFJMF.h"

#include "jdf/JDFDoc.h"
#include "jdf/JDFTypes.h"
#include "jdf/Namespaces.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <unistd.h>

namespace JDF
{

namespace
{

// Positions in both tables are cast to the enums of JDFMessage, so the order must stay that of the
// enums.
const wchar_t* const kFamilyNames[] = {L"Unknown",      L"Acknowledge", L"Command", L"Query",
                                       L"Registration", L"Response",    L"Signal"};

const wchar_t* const kTypeNames[] = {
    L"Unknown",          L"AbortQueueEntry",       L"CloseQueue",        L"Events",
    L"FlushQueue",       L"FlushResources",        L"ForceGang",         L"HoldQueue",
    L"HoldQueueEntry",   L"KnownControllers",      L"KnownDevices",      L"KnownJDFServices",
    L"KnownMessages",    L"ModifyNode",            L"NewJDF",            L"NodeInfo",
    L"Notification",     L"Occupation",            L"OpenQueue",         L"PipeClose",
    L"PipePause",        L"PipePull",              L"PipePush",          L"QueueEntryStatus",
    L"QueueStatus",      L"RemoveQueueEntry",      L"RepeatMessages",    L"RequestForAuthentication",
    L"RequestQueueEntry", L"Resource",             L"ResourcePull",      L"ResubmitQueueEntry",
    L"ResumeQueue",      L"ResumeQueueEntry",      L"ReturnQueueEntry",  L"SetQueueEntryPosition",
    L"SetQueueEntryPriority", L"ShutDown",         L"Status",            L"StopPersistentChannel",
    L"SubmissionMethods", L"SubmitQueueEntry",     L"SuspendQueueEntry", L"Track",
    L"UpdateJDF",        L"WakeUp"};

// Read by every JMF made, written once at start.
std::shared_mutex g_senderMutex;
// Guarded by g_senderMutex: shared for reading, exclusive for setting.
WString g_senderID;

} // namespace

// Messages

JDFMessage::EnumFamily JDFMessage::GetFamily() const
{
    // The local name is used, so a prefixed message element has the same family as one without a
    // prefix.
    return isNull() ? Family_Unknown : static_cast<EnumFamily>(EnumValue(GetLocalName(), Names(kFamilyNames)));
}

JDFMessage::EnumType JDFMessage::GetEnumType() const
{
    return static_cast<EnumType>(GetEnumAttribute(L"Type", Names(kTypeNames)));
}

void JDFMessage::SetType(const WString& type)
{
    SetAttribute(L"Type", type);
    // The schema types a message of a standard type by family and type;
    // JMF knows Notification only as a signal.
    const int value = EnumValue(type, Names(kTypeNames));
    // For example, a Query of type KnownDevices gets the xsi:type "QueryKnownDevices". A type
    // outside the table gets none, and one left from an earlier type is removed, as it would
    // contradict the new type.
    const bool typed = value != Type_Unknown && (value != Type_Notification || GetLocalName() == L"Signal");
    if (typed)
        SetAttribute(L"xsi:type", GetLocalName() + type, XSI_NAMESPACE_URI);
    else
        RemoveAttribute(L"xsi:type");
}

void JDFMessage::SetType(EnumType type)
{
    SetType(TypeName(type));
}

void JDFMessage::SetQuery(const JDFMessage& query)
{
    // The refID ties this message to the query. Setting the type through SetType builds xsi:type
    // from this message's own family, so a Response to a Status query becomes "ResponseStatus".
    SetrefID(query.GetID());
    SetType(query.GetType());
}

JDFNotification JDFMessage::AppendNotification()
{
    JDFNotification notification = AppendElement(L"Notification");
    notification.SetAttribute(L"TimeStamp", JDFDate().DateTimeISO());
    return notification;
}

WString JDFMessage::FamilyName(EnumFamily family)
{
    return EnumName(family, Names(kFamilyNames));
}

WString JDFMessage::TypeName(EnumType type)
{
    return EnumName(type, Names(kTypeNames));
}

WString JDFMessage::NewID()
{
    // Made once, at the first call, so the time in it is that of the first ID and not of each one.
    // Within the process only the counter tells IDs apart; the time and process id separate
    // different runs.
    static const WString prefix =
        L"M" + std::to_wstring(static_cast<long long>(std::time(nullptr))) + L"_" + std::to_wstring(getpid()) + L"_";
    static std::atomic<unsigned long long> counter{0};
    return prefix + std::to_wstring(++counter);
}

// The JMF root

void JDFJMF::init()
{
    RequireNotNull();
    SetAttribute(L"xmlns", JDF_NAMESPACE_URI);
    SetVersion(L"1.3");
    {
        // Held while the ID is copied into the root, so that SetTheSenderID cannot change the
        // string during the copy. Several threads may make messages at once.
        std::shared_lock<std::shared_mutex> lock(g_senderMutex);
        SetSenderID(g_senderID);
    }
    SetAttribute(L"TimeStamp", JDFDate().DateTimeISO());
    // Declares the prefix that the xsi:type attribute below uses.
    AddNameSpace(L"xsi", XSI_NAMESPACE_URI);
    SetAttribute(L"xsi:type", L"JMFRootMessage");
}

void JDFJMF::SetTheSenderID(const WString& senderID)
{
    std::lock_guard<std::shared_mutex> lock(g_senderMutex);
    g_senderID = senderID;
}

std::vector<JDFMessage> JDFJMF::GetMessageVector(JDFMessage::EnumFamily family, JDFMessage::EnumType type) const
{
    std::vector<JDFMessage> messages;
    for (KElement child = GetFirstChildElement(); !child.isNull(); child = child.GetNextSiblingElement())
    {
        const int childFamily = EnumValue(child.GetLocalName(), Names(kFamilyNames));
        // Children whose name is no message family are skipped even when every family is asked
        // for. Family_Unknown as the argument means any family.
        if (childFamily == JDFMessage::Family_Unknown || (family != JDFMessage::Family_Unknown && childFamily != family))
            continue;
        JDFMessage message(child);
        // Compares the type as text; Type_Unknown accepts every type, also those missing from the
        // table.
        if (type == JDFMessage::Type_Unknown || message.GetType() == JDFMessage::TypeName(type))
            messages.push_back(message);
    }
    return messages;
}

JDFMessage JDFJMF::GetMessageElement(JDFMessage::EnumFamily family, JDFMessage::EnumType type, int index) const
{
    const std::vector<JDFMessage> messages = GetMessageVector(family, type);
    // A negative index or one past the last match gives a null message.
    return index >= 0 && index < static_cast<int>(messages.size()) ? messages[index] : JDFMessage();
}

JDFMessage JDFJMF::AppendMessageElement(JDFMessage::EnumFamily family, const WString& type)
{
    JDFMessage message = AppendElement(JDFMessage::FamilyName(family));
    message.SetID(JDFMessage::NewID());
    // SetType reads the element's name for xsi:type, so the element must already exist under its
    // family name.
    message.SetType(type);
    return message;
}

} // namespace JDF
