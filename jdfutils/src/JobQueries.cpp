/*
 * Reads job facts off the active node that GetActiveNode picks: deadline, customer, name and
 * amount. NodeInfo and CustomerInfo are looked up through the node's ancestors, while the amount
 * comes from the node's own output link. Both queries answer -1 when there is no active node.
 */
#include "JDFUtils.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace
{
// Length of "YYYY-MM-DD hh:mm".
constexpr size_t LAST_END_LENGTH = 16;

// The resource of the node or its nearest ancestor that has one: an input
// linked from the node, or a child element of that name.
JDF::KElement InheritedResource(JDF::JDFNode node, const std::wstring& name)
{
    // The nearest level wins, and within a level a linked input beats a child element. A
    // CustomerInfo on the parent is thus used only when the node itself has neither.
    for (; !node.isNull(); node = node.GetParentJDF())
    {
        const JDF::JDFResource linked = node.GetMatchingResource(name, JDF::JDFNode::ProcessUsage_AnyInput);
        if (!linked.isNull())
            return linked;
        const JDF::KElement child = node.GetElement(name);
        if (!child.isNull())
            return child;
    }
    return JDF::KElement();
}

// The first Contact whose ContactTypes name "Contact", else the first one.
JDF::KElement ChosenContact(const JDF::KElement& customerInfo)
{
    const JDF::vElement contacts = customerInfo.GetChildElementVector(L"Contact");
    for (const JDF::KElement& contact : contacts)
    {
        // Split at white space so that whole words are compared: "Billing Contact" matches,
        // "Contacts" does not.
        std::wistringstream types(contact.GetAttribute(L"ContactTypes"));
        const std::istream_iterator<std::wstring, wchar_t> end;
        if (std::find(std::istream_iterator<std::wstring, wchar_t>(types), end, L"Contact") != end)
            return contact;
    }
    return contacts.empty() ? JDF::KElement() : contacts.front();
}

// LastEnd of the node's NodeInfo, when it has one; empty and 0 when it
// cannot be read.
void ReadLastEnd(const JDF::JDFNode& node, std::wstring& lastEnd, long& lastEndSeconds)
{
    try
    {
        const JDF::KElement nodeInfo = InheritedResource(node, L"NodeInfo");
        // Returns without touching the outputs, so the caller's values survive a missing LastEnd.
        if (nodeInfo.isNull() || !nodeInfo.HasAttribute(L"LastEnd"))
            return;
        const JDF::JDFDate date(nodeInfo.GetAttribute(L"LastEnd"));
        // "2026-12-14 10:30:00" has 19 characters; cutting at 16 drops the seconds and leaves
        // "2026-12-14 10:30".
        lastEnd = (date.DateISO() + L" " + date.TimeISO()).substr(0, LAST_END_LENGTH);
        lastEndSeconds = static_cast<long>(date.GetSecondsSinceEpoch());
    }
    catch (...)
    {
        lastEnd.clear();
        lastEndSeconds = 0;
    }
}
} // namespace

int CJDFUtils::GetMisc(std::wstring& jobName, std::wstring& customer, std::wstring& lastEnd, long& lastEndSeconds)
{
    const JDF::JDFNode active = GetActiveNode();
    if (active.isNull())
        return -1;
    ReadLastEnd(active, lastEnd, lastEndSeconds);
    try
    {
        const JDF::KElement customerInfo = InheritedResource(active, L"CustomerInfo");
        if (!customerInfo.isNull())
        {
            // Appended with a trailing space to part it from the company, giving for instance "C7
            // Print House".
            if (customerInfo.HasAttribute(L"CustomerID"))
                customer += customerInfo.GetAttribute(L"CustomerID") + L" ";
            const JDF::KElement company = ChosenContact(customerInfo).GetElement(L"Company");
            if (company.HasAttribute(L"OrganizationName"))
                customer += company.GetAttribute(L"OrganizationName");
        }
        // The active node and its ancestors decide whether there is a name, but the text is read
        // from m_rootNode. Without one, jobName keeps its value.
        if (active.HasAncestorAttribute(L"DescriptiveName"))
            jobName = m_rootNode.GetInheritedAttribute(L"DescriptiveName");
    }
    catch (const JDF::Exception& exception)
    {
        AddError(L"JDF Exception in GetMisc", exception);
        return -1;
    }
    return 0;
}

int CJDFUtils::GetFinalProductAmount(double& amount)
{
    // Set first, so that 1 also stands on the early returns.
    amount = 1;
    const JDF::JDFNode active = GetActiveNode();
    if (active.isNull())
        return -1;
    const JDF::JDFResourceLink link = active.GetMatchingLink(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput);
    try
    {
        // An Amount on the link itself wins, and the pool is then not read. Otherwise parts of 100
        // and 250 give 350, and a part without an Amount is skipped.
        if (link.HasAttribute(L"Amount"))
        {
            amount = link.GetAmount();
            return 0;
        }
        const JDF::JDFAmountPool pool = link.GetAmountPool();
        if (pool.isNull())
            return 0;
        double sum = 0;
        for (const JDF::JDFPartAmount& part : pool.GetPartAmountVector())
            if (part.HasAttribute(L"Amount"))
                sum += part.GetAmount();
        amount = sum;
        return 0;
    }
    catch (...)
    {
        amount = 1;
        return -1;
    }
}
