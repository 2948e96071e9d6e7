/*
 * Typed access to the parameters of a message: each getter looks up one attribute of the element
 * and converts it to text, a number, a flag, an enum or a list. Nothing is cached, so a getter
 * reads the element's current state and a setter's effect is visible through other handles on the
 * same element. Absent text attributes read as empty, and absent numbers as 0, while flags differ
 * in their default from class to class. The getters can be called in any order and leave judging
 * the values, and combinations of them, to the caller.
 */
#pragma once

#include "jdf/JDFElement.h"

namespace JDF
{

// Parameter elements of received JMF commands and queries.

class JDFQueueEntryDef : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFQueueEntryDef, L"QueueEntryDef")

public:
    WString GetQueueEntryID() const { return GetAttribute(L"QueueEntryID"); }
    void SetQueueEntryID(const WString& id) { SetAttribute(L"QueueEntryID", id); }
};

// Has getters only. The three addresses are independent attributes, and no getter falls back to
// another: an absent ReturnJMF reads as empty even when ReturnURL is set.
class JDFQueueSubmissionParams : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFQueueSubmissionParams, L"QueueSubmissionParams")

public:
    WString GetURL() const { return GetAttribute(L"URL"); }
    WString GetReturnURL() const { return GetAttribute(L"ReturnURL"); }
    WString GetReturnJMF() const { return GetAttribute(L"ReturnJMF"); }
    // False when the attribute is absent, so an entry is held only on explicit request.
    bool GetHold() const { return GetBoolAttribute(L"Hold"); }
};

class JDFQueueFilter : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFQueueFilter, L"QueueFilter")

public:
    // Gives 0 both for a missing attribute and for a written "0". Use HasAttribute(L"MaxEntries")
    // where "no limit given" must be told from a limit of zero.
    int GetMaxEntries() const { return GetIntAttribute(L"MaxEntries"); }
};

class JDFResubmissionParams : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFResubmissionParams, L"ResubmissionParams")

public:
    WString GetQueueEntryID() const { return GetAttribute(L"QueueEntryID"); }
    WString GetURL() const { return GetAttribute(L"URL"); }
};

class JDFResourceCmdParams : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFResourceCmdParams, L"ResourceCmdParams")

public:
    WString GetQueueEntryID() const { return GetAttribute(L"QueueEntryID"); }
    WString GetJobID() const { return GetAttribute(L"JobID"); }
    WString GetJobPartID() const { return GetAttribute(L"JobPartID"); }

    // Complete is 1 and Unknown is 0. As a missing attribute reads as Complete, a result of 0
    // means that a value was present but names no method; don't treat it as the default.
    enum EnumUpdateMethod
    {
        UpdateMethod_Unknown, UpdateMethod_Complete, UpdateMethod_Incremental, UpdateMethod_Remove
    };
    // Complete when the attribute is missing; Unknown for a value of no
    // method.
    EnumUpdateMethod GetUpdateMethod() const;
    void SetUpdateMethod(EnumUpdateMethod method);
};
using JDFAutoResourceCmdParams = JDFResourceCmdParams;

class JDFStatusQuParams : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFStatusQuParams, L"StatusQuParams")

public:
    // The order is not a pure scale of detail: NamedFeature is 7, after Full at 6, so a test like
    // details >= DeviceDetails_Details (4) also accepts NamedFeature. Compare with the single
    // values where that matters.
    enum EnumDeviceDetails
    {
        DeviceDetails_Unknown, DeviceDetails_None, DeviceDetails_Brief, DeviceDetails_Modules,
        DeviceDetails_Details, DeviceDetails_Capability, DeviceDetails_Full,
        DeviceDetails_NamedFeature
    };
    // MIS is 2 and Brief is 3, so a test for at least Brief leaves MIS out.
    enum EnumJobDetails
    {
        JobDetails_Unknown, JobDetails_None, JobDetails_MIS, JobDetails_Brief, JobDetails_Full
    };

    WString GetJobID() const { return GetAttribute(L"JobID"); }
    WString GetJobPartID() const { return GetAttribute(L"JobPartID"); }
    WString GetQueueEntryID() const { return GetAttribute(L"QueueEntryID"); }
    EnumDeviceDetails GetDeviceDetails() const;
    void SetDeviceDetails(EnumDeviceDetails details);
    EnumJobDetails GetJobDetails() const;
    void SetJobDetails(EnumJobDetails details);
    bool GetQueueInfo() const { return GetBoolAttribute(L"QueueInfo"); }
    bool GetEmployeeInfo() const { return GetBoolAttribute(L"EmployeeInfo"); }
};

class JDFSubscription : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFSubscription, L"Subscription")

public:
    WString GetURL() const { return GetAttribute(L"URL"); }
    // A missing RepeatTime reads as 0.0 and a missing RepeatStep as 0, so check for 0 before using
    // either as an interval or a divisor.
    double GetRepeatTime() const { return GetRealAttribute(L"RepeatTime"); }
    int GetRepeatStep() const { return GetIntAttribute(L"RepeatStep"); }
};

// An absent attribute reads as empty text. Code that matches channels by these values has to skip
// the empty ones, or it would compare them with real ids and find nothing.
class JDFStopPersChParams : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFStopPersChParams, L"StopPersChParams")

public:
    WString GetMessageType() const { return GetAttribute(L"MessageType"); }
    WString GetURL() const { return GetAttribute(L"URL"); }
    WString GetChannelID() const { return GetAttribute(L"ChannelID"); }
    WString GetDeviceID() const { return GetAttribute(L"DeviceID"); }
    WString GetJobID() const { return GetAttribute(L"JobID"); }
    WString GetJobPartID() const { return GetAttribute(L"JobPartID"); }
    WString GetQueueEntryID() const { return GetAttribute(L"QueueEntryID"); }
};

class JDFKnownMsgQuParams : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFKnownMsgQuParams, L"KnownMsgQuParams")

public:
    // JDF defaults: commands and queries are listed when not said otherwise.
    bool GetListCommands() const { return GetBoolAttribute(L"ListCommands", WString(), true); }
    bool GetListQueries() const { return GetBoolAttribute(L"ListQueries", WString(), true); }
    // Signals default to true too. The empty WString is needed to reach the default value, which
    // is the third parameter; leaving both out would make a missing attribute read as false.
    bool GetListSignals() const { return GetBoolAttribute(L"ListSignals", WString(), true); }
};

class JDFReturnQueueEntryParams : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFReturnQueueEntryParams, L"ReturnQueueEntryParams")

public:
    WString GetQueueEntryID() const { return GetAttribute(L"QueueEntryID"); }
    void SetQueueEntryID(const WString& id) { SetAttribute(L"QueueEntryID", id); }
    WString GetURL() const { return GetAttribute(L"URL"); }
    void SetURL(const WString& url) { SetAttribute(L"URL", url); }
    // Queue entry ids of finished and of aborted nodes (lists of words).
    std::vector<WString> GetCompleted() const { return GetListAttribute(L"Completed"); }
    // Takes the whole list, not a single id: to add one, read GetCompleted(), append to the vector
    // and pass it back.
    void SetCompleted(const std::vector<WString>& ids) { SetListAttribute(L"Completed", ids); }
    std::vector<WString> GetAborted() const { return GetListAttribute(L"Aborted"); }
    void SetAborted(const std::vector<WString>& ids) { SetListAttribute(L"Aborted", ids); }
};

} // namespace JDF
