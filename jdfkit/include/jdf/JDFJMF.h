/*
 * Builds and reads JMF messages through typed handles on the elements of a document tree. A JDFJMF
 * root finds the messages below it by family and type, and a JDFMessage then gives access to its
 * request parameters. An answer goes the other way: the root appends a response, SetQuery ties it
 * to the request, and the Append methods fill in its contents. Message data is kept as attributes
 * and child elements, while the default SenderID is shared by the whole process and must be set
 * before init to be written by it.
 */
#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JMFAnswers.h"
#include "jdf/JMFRequests.h"

#include <vector>

namespace JDF
{

// One JMF message: Query, Command, Response, Signal, Acknowledge or
// Registration. Setting the Type also writes xsi:type (family and Type, for
// example "ResponseQueueStatus") for the standard message types.
class JDFMessage : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFMessage, L"Query", L"Command", L"Response", L"Signal", L"Acknowledge",
                       L"Registration")

public:
    enum EnumFamily
    {
        Family_Unknown, Family_Acknowledge, Family_Command, Family_Query, Family_Registration,
        Family_Response, Family_Signal
    };

    // The standard JMF message types; the numbers are fixed.
    enum EnumType
    {
        // The numbers come from the position in this list: Type_Unknown is 0, Type_Events 3 and
        // Type_KnownControllers 9. A name inserted in the middle would shift all those after it.
        Type_Unknown, Type_AbortQueueEntry, Type_CloseQueue, Type_Events, Type_FlushQueue,
        Type_FlushResources, Type_ForceGang, Type_HoldQueue, Type_HoldQueueEntry,
        Type_KnownControllers, Type_KnownDevices, Type_KnownJDFServices, Type_KnownMessages,
        Type_ModifyNode, Type_NewJDF, Type_NodeInfo, Type_Notification, Type_Occupation,
        Type_OpenQueue, Type_PipeClose, Type_PipePause, Type_PipePull, Type_PipePush,
        Type_QueueEntryStatus, Type_QueueStatus, Type_RemoveQueueEntry, Type_RepeatMessages,
        Type_RequestForAuthentication, Type_RequestQueueEntry, Type_Resource, Type_ResourcePull,
        Type_ResubmitQueueEntry, Type_ResumeQueue, Type_ResumeQueueEntry, Type_ReturnQueueEntry,
        Type_SetQueueEntryPosition, Type_SetQueueEntryPriority, Type_ShutDown, Type_Status,
        Type_StopPersistentChannel, Type_SubmissionMethods, Type_SubmitQueueEntry,
        Type_SuspendQueueEntry, Type_Track, Type_UpdateJDF, Type_WakeUp
    };

    EnumFamily GetFamily() const;
    // The text as it stands in the attribute, so a type that EnumType does not list can still be
    // told apart here.
    WString GetType() const { return GetAttribute(L"Type"); }
    EnumType GetEnumType() const;
    void SetType(const WString& type);
    void SetType(EnumType type);
    // Holds the ID of the message being answered, not this message's own ID. SetQuery fills it
    // from the request.
    WString GetrefID() const { return GetAttribute(L"refID"); }
    void SetrefID(const WString& id) { SetAttribute(L"refID", id); }
    WString GetSenderID() const { return GetAttribute(L"SenderID"); }
    void SetSenderID(const WString& id) { SetAttribute(L"SenderID", id); }
    // Makes this message answer the given one: its refID and Type.
    void SetQuery(const JDFMessage& query);

    // Request parameters
    JDFQueueEntryDef GetQueueEntryDef(int index = 0) const { return GetElement(L"QueueEntryDef", WString(), index); }
    // The index counts from 0. The plain element that GetElement returns is turned into the typed
    // handle by the converting constructor, which checks the element's name.
    JDFQueueSubmissionParams GetQueueSubmissionParams(int index = 0) const { return GetElement(L"QueueSubmissionParams", WString(), index); }
    JDFQueueFilter GetQueueFilter(int index = 0) const { return GetElement(L"QueueFilter", WString(), index); }
    JDFResubmissionParams GetResubmissionParams(int index = 0) const { return GetElement(L"ResubmissionParams", WString(), index); }
    JDFResourceCmdParams GetResourceCmdParams(int index = 0) const { return GetElement(L"ResourceCmdParams", WString(), index); }
    JDFStatusQuParams GetStatusQuParams(int index = 0) const { return GetElement(L"StatusQuParams", WString(), index); }
    JDFSubscription GetSubscription(int index = 0) const { return GetElement(L"Subscription", WString(), index); }
    JDFStopPersChParams GetStopPersChParams(int index = 0) const { return GetElement(L"StopPersChParams", WString(), index); }
    JDFKnownMsgQuParams GetKnownMsgQuParams(int index = 0) const { return GetElement(L"KnownMsgQuParams", WString(), index); }
    JDFReturnQueueEntryParams GetReturnQueueEntryParams(int index = 0) const { return GetElement(L"ReturnQueueEntryParams", WString(), index); }

    // Answer contents
    JDFNotification AppendNotification();
    // Appending adds another element on each call: calling AppendQueue twice leaves two Queue
    // elements. Keep the returned handle, or fetch the element again with GetQueue, to go on
    // filling it.
    JDFComment AppendComment() { return AppendElement(L"Comment"); }
    JDFQueue AppendQueue() { return AppendElement(L"Queue"); }
    JDFQueueEntry AppendQueueEntry() { return AppendElement(L"QueueEntry"); }
    JDFDeviceList AppendDeviceList() { return AppendElement(L"DeviceList"); }
    JDFSubmissionMethods AppendSubmissionMethods() { return AppendElement(L"SubmissionMethods"); }
    JDFMessageService AppendMessageService() { return AppendElement(L"MessageService"); }
    JDFQueueEntryDef AppendQueueEntryDef() { return AppendElement(L"QueueEntryDef"); }
    JDFReturnQueueEntryParams AppendReturnQueueEntryParams() { return AppendElement(L"ReturnQueueEntryParams"); }
    JDFNotification GetNotification(int index = 0) const { return GetElement(L"Notification", WString(), index); }
    JDFQueue GetQueue(int index = 0) const { return GetElement(L"Queue", WString(), index); }
    JDFQueueEntry GetQueueEntry(int index = 0) const { return GetElement(L"QueueEntry", WString(), index); }

    // The two names joined make the xsi:type text: "Response" for Family_Response and
    // "QueueStatus" for Type_QueueStatus give "ResponseQueueStatus".
    static WString FamilyName(EnumFamily family);
    static WString TypeName(EnumType type);
    // A new message ID, unique in this process.
    static WString NewID();
};

class JDFQuery : public JDFMessage
{
    // The base is default-constructed and the element bound afterwards, so only this narrower list
    // is checked: a Command element that passes as a JDFMessage is refused here.
    JDF_ELEMENT_HANDLE(JDFQuery, L"Query")
};

class JDFCommand : public JDFMessage
{
    JDF_ELEMENT_HANDLE(JDFCommand, L"Command")
};

class JDFSignal : public JDFMessage
{
    JDF_ELEMENT_HANDLE(JDFSignal, L"Signal")
};

// The root has no shortcut for appending this family; AppendMessageElement with Family_Acknowledge
// makes one.
class JDFAcknowledge : public JDFMessage
{
    JDF_ELEMENT_HANDLE(JDFAcknowledge, L"Acknowledge")
};

class JDFResponse : public JDFMessage
{
    JDF_ELEMENT_HANDLE(JDFResponse, L"Response")

public:
    // A missing ReturnCode reads as 0, which in JMF means success. Check HasAttribute first where
    // the difference matters.
    int GetReturnCode() const { return GetIntAttribute(L"ReturnCode"); }
    void SetReturnCode(int code) { SetAttribute(L"ReturnCode", code); }
    void SetSubscribed(bool subscribed) { SetBoolAttribute(L"Subscribed", subscribed); }
};

// The root of a JMF document.
class JDFJMF : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFJMF, L"JMF")

public:
    // Namespace, Version "1.3", the default SenderID, the current TimeStamp
    // and xsi:type="JMFRootMessage".
    void init();
    // The SenderID that init writes (empty until set), for the process.
    static void SetTheSenderID(const WString& senderID);

    // Separate from the SenderID of a single message: setting one leaves the other as it was. A
    // value set here after init replaces the default in this document only.
    WString GetSenderID() const { return GetAttribute(L"SenderID"); }
    void SetSenderID(const WString& id) { SetAttribute(L"SenderID", id); }
    WString GetDeviceID() const { return GetAttribute(L"DeviceID"); }
    void SetDeviceID(const WString& id) { SetAttribute(L"DeviceID", id); }
    WString GetVersion() const { return GetAttribute(L"Version"); }
    // Call it after init, which writes "1.3" over an earlier value.
    void SetVersion(const WString& version) { SetAttribute(L"Version", version); }
    // Returned as text and not parsed, so a malformed date throws only once a JDFDate is made from
    // it.
    WString GetTimeStamp() const { return GetAttribute(L"TimeStamp"); }

    // The messages of the family and type (Unknown: any), in document order.
    std::vector<JDFMessage> GetMessageVector(JDFMessage::EnumFamily family = JDFMessage::Family_Unknown,
                                             JDFMessage::EnumType type = JDFMessage::Type_Unknown) const;
    // The index counts matching messages only: with a Query, a Command and a Query below the root,
    // Family_Query and index 1 give the third message.
    JDFMessage GetMessageElement(JDFMessage::EnumFamily family = JDFMessage::Family_Unknown,
                                 JDFMessage::EnumType type = JDFMessage::Type_Unknown, int index = 0) const;

    // A new message with a new ID and the Type (and xsi:type).
    JDFMessage AppendMessageElement(JDFMessage::EnumFamily family, const WString& type);
    // The new response has its own ID and Type but no link to a request yet; SetQuery adds the
    // refID.
    JDFResponse AppendResponse(JDFMessage::EnumType type) { return AppendMessageElement(JDFMessage::Family_Response, JDFMessage::TypeName(type)); }
    // Takes types outside EnumType, which have no enumerator to pass to the other overload.
    JDFResponse AppendResponse(const WString& type) { return AppendMessageElement(JDFMessage::Family_Response, type); }
    JDFQuery AppendQuery(JDFMessage::EnumType type) { return AppendMessageElement(JDFMessage::Family_Query, JDFMessage::TypeName(type)); }
    JDFCommand AppendCommand(JDFMessage::EnumType type) { return AppendMessageElement(JDFMessage::Family_Command, JDFMessage::TypeName(type)); }
    JDFSignal AppendSignal(JDFMessage::EnumType type) { return AppendMessageElement(JDFMessage::Family_Signal, JDFMessage::TypeName(type)); }
};

} // namespace JDF
