#pragma once

#include "jdf/KElement.h"

#include <map>
#include <vector>

// Typed element handles: a constructor and an assignment from any KElement
// that check the element's local name (any of the names given; any name
// when none is given).
#define JDF_ELEMENT_HANDLE(Class, ...)                                     \
public:                                                                    \
    Class() = default;                                                     \
    Class(const KElement& other) { BindChecked(other, {__VA_ARGS__}, L"" #Class); } \
    Class& operator=(const KElement& other)                                \
    {                                                                      \
        BindChecked(other, {__VA_ARGS__}, L"" #Class);                     \
        return *this;                                                      \
    }

namespace JDF
{

class JDFComment;

// Attribute names and values (a partition, a filter).
using mAttribute = std::map<WString, WString>;

// Base of the JDF and JMF element classes. Enumerated attributes are
// written by name and read by position in one name list per enumeration:
// 0 writes "Unknown", a number outside the list writes nothing, an unknown
// text reads as 0 and a missing attribute as the caller's default.
class JDFElement : public KElement
{
    JDF_ELEMENT_HANDLE(JDFElement)

public:
    // Status of a node (and of other elements that carry a process status).
    enum EnumStatus
    {
        Status_Unknown, Status_Waiting, Status_TestRunInProgress, Status_Ready,
        Status_FailedTestRun, Status_Setup, Status_InProgress, Status_Cleanup,
        Status_Spawned, Status_Suspended, Status_Stopped, Status_Completed,
        Status_Aborted, Status_Part, Status_Pool
    };

    WString GetID() const { return GetAttribute(L"ID"); }
    void SetID(const WString& id) { SetAttribute(L"ID", id); }
    WString GetDescriptiveName() const { return GetAttribute(L"DescriptiveName"); }
    void SetDescriptiveName(const WString& name) { SetAttribute(L"DescriptiveName", name); }
    // The index-th Comment child, appended when there are not that many
    // (JDFComment is in jdf/JMFAnswers.h).
    JDFComment GetCreateComment(int index = 0);

    // One name list of an enumeration, its position being the number.
    struct EnumNames
    {
        const wchar_t* const* names;
        int count;
    };
    template <size_t N>
    static constexpr EnumNames Names(const wchar_t* const (&names)[N])
    {
        return EnumNames{names, static_cast<int>(N)};
    }
    static WString EnumName(int value, const EnumNames& names);
    static int EnumValue(const WString& text, const EnumNames& names);
    // The names of EnumStatus.
    static const EnumNames& NodeStatusNames();

protected:
    // White-space separated lists (NMTOKENS)
    std::vector<WString> GetListAttribute(const WString& name) const;
    void SetListAttribute(const WString& name, const std::vector<WString>& words);

    void SetEnumAttribute(const WString& name, int value, const EnumNames& names);
    int GetEnumAttribute(const WString& name, const EnumNames& names, int def = 0) const;
};

} // namespace JDF
