// The colour verification results of a proof job, written into the
// Approval node's audit pool as a Notification with one element per value.

#include "JobAuditor.h"

#include "DeviceJobEventInfo.h"
#include "Logger.h"
#include "jdf/JDFAudit.h"
#include "jdf/JMFAnswers.h"
#include "jdf/Namespaces.h"

namespace
{
using namespace JDF;

// The measures of a group, in the order of its list; the key at position
// 7 is spelled with a small "p" in the M groups.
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
const size_t MEASURE_COUNT = sizeof MEASURES / sizeof MEASURES[0];
const size_t SMALL_P_POSITION = 7;

// The results are the maker's extensions of the Notification, each with
// its name as written: one without a prefix in the maker's namespace, the
// measures of each prefix ("M1", "C2", ...) in one of their own below it,
// so that a measure of one group is never taken for another's.
std::wstring ResultNamespace(const std::wstring& name)
{
    const size_t colon = name.find(L':');
    return colon == std::wstring::npos ? std::wstring(ZQL_NAMESPACE_URI)
                                       : ZQL_NAMESPACE_URI + (L"/" + name.substr(0, colon));
}

void SetChildText(KElement& parent, const std::wstring& name, const std::wstring& text)
{
    parent.GetCreateElement(name, ResultNamespace(name)).SetText(text);
}

// The pool's first Notification; one made or found without a TimeStamp
// gets one, as every audit has.
JDFNotification ResultsNotification(JDFAuditPool& pool)
{
    const KElement found = pool.GetElement(L"Notification");
    if (found.isNull())
        return pool.AddNotification(JDFNotification::Class_Information, L"");
    JDFAudit audit(found);
    if (!audit.HasAttribute(L"TimeStamp"))
        audit.init();
    return JDFNotification(found);
}

// A group ("M1", "T2", ...) only when its list holds a value for every
// measure; further values are ignored.
void WriteGroup(KElement& notification, const std::wstring& group, const wxArrayString& values)
{
    if (values.size() < MEASURE_COUNT)
        return;
    for (size_t position = 0; position < MEASURE_COUNT; ++position)
    {
        std::wstring measure = MEASURES[position];
        if (group[0] == L'M' && position == SMALL_P_POSITION)
            measure = L"_Avg_dE_Over_CMYK_patches";
        SetChildText(notification, group + L":" + measure, values[position].ToStdWstring());
    }
}

struct SResultSet
{
    const wchar_t* number;
    const std::wstring& label;
    const std::wstring& characterizationData;
    const std::wstring& deltaEFormat;
    const std::wstring& comparisionMethod;
    const wxArrayString& m;
    const wxArrayString& t;
    const wxArrayString& a;
};

void WriteResultSet(KElement& notification, const SResultSet& set)
{
    const std::wstring number = set.number;
    SetChildText(notification, L"Verification_Label_" + number, set.label);
    SetChildText(notification, L"C" + number + L":CharacterizationData", set.characterizationData);
    SetChildText(notification, L"C" + number + L":DeltaEFormat", set.deltaEFormat);
    SetChildText(notification, L"C" + number + L":ComparisionMethod", set.comparisionMethod);
    WriteGroup(notification, L"M" + number, set.m);
    WriteGroup(notification, L"T" + number, set.t);
    WriteGroup(notification, L"A" + number, set.a);
}
} // namespace

int CJobAuditor::WriteApprovalDetails()
{
    mLoggerP->Log(5, L"Inside CJobAuditor::WriteApprovalDetails()");
    const CVerificationData& results = mEventInfoP->verificationData;
    mApprovalAuditPool.GetCreateComment(0).SetText(L"Color Verification results added!");
    JDFNotification notification = ResultsNotification(mApprovalAuditPool);
    notification.SetClass(JDFNotification::Class_Information);
    SetChildText(notification, L"Verifier_Status", results.bPassed ? L"Verification Passed" : L"Verification Failed");
    if (results.nResultMask & 1)
        WriteResultSet(notification, {L"1", results.strLabel1, results.strCharacterizationData1,
                                      results.strDeltaEformat1, results.strComparisionMethod1, results.arrM1,
                                      results.arrT1, results.arrA1});
    if (results.nResultMask & 2)
        WriteResultSet(notification, {L"2", results.strLabel2, results.strCharacterizationData2,
                                      results.strDeltaEformat2, results.strComparisionMethod2, results.arrM2,
                                      results.arrT2, results.arrA2});
    mLoggerP->Log(5, L"Exiting CJobAuditor::WriteApprovalDetails()");
    return 0;
}
