/*
 * Loads a JDF document through one parse routine and finds the nodes that other queries work on.
 * Constructors and Init operations fill m_document and m_rootNode, and every search starts at
 * m_rootNode, which need not be the document's root when a node was handed in. The finders test
 * that start node first and then the nodes below it; GetActiveNode and GetRunList build on them.
 * Library exceptions in the finders become -1 plus a text in m_errors, which collects until
 * GetErrors or InitFromNode empties it.
 */
#include "JDFUtils.h"

#include "StringUtils.h"

#include <xercesc/util/PlatformUtils.hpp>

namespace
{

const char* const kDigitalPrinting = "DigitalPrinting";

bool ParseFile(JDF::JDFParser& parser, const JDF::WString& fileName)
{
    return parser.Parse(fileName, false, true, true, nullptr, JDF::WString(), 0, 42);
}

} // namespace

CJDFUtils::CJDFUtils() = default;

CJDFUtils::CJDFUtils(std::wstring jdfText)
{
    // The lambda may capture by reference because ParseOrThrow runs it before the constructor
    // returns.
    ParseOrThrow([&jdfText](JDF::JDFParser& parser) {
        return parser.StringParse(JDF::WString(jdfText), false, true, true, nullptr, JDF::WString());
    });
}

CJDFUtils::CJDFUtils(const char* fileName)
{
    ParseOrThrow([fileName](JDF::JDFParser& parser) { return ParseFile(parser, JDF::WString(fileName)); });
}

CJDFUtils::CJDFUtils(JDF::InputStream& stream)
{
    ParseOrThrow([&stream](JDF::JDFParser& parser) {
        return parser.StreamParse(stream, false, true, true, nullptr, JDF::WString());
    });
}

CJDFUtils::CJDFUtils(JDF::JDFDoc document) : m_document(document)
{
    try
    {
        m_rootNode = m_document.GetRoot();
    }
    catch (const JDF::Exception& exception)
    {
        // Passes on the message alone, so callers see a plain JDF::Exception whatever derived type
        // GetRoot threw.
        throw JDF::Exception(exception.getMessage());
    }
}

CJDFUtils::CJDFUtils(JDF::JDFNode node) : m_document(node.GetOwnerDocument()), m_rootNode(node)
{
}

// The constructors and Init operations do not call this. It answers 1 when either library's set-up
// throws, and the JDF library is not started if Xerces fails.
int CJDFUtils::Init()
{
    try
    {
        xercesc::XMLPlatformUtils::Initialize();
        JDF::PlatformUtils::Initialize();
    }
    catch (const xercesc::XMLException&)
    {
        return 1;
    }
    catch (const JDF::Exception&)
    {
        return 1;
    }
    return 0;
}

int CJDFUtils::ParseInto(const ParseCall& parse, std::wstring& failure)
{
    JDF::JDFParser parser;
    bool parsed = false;
    try
    {
        // The parse runs before any member is touched, so after -1 or -4 the object still holds
        // its earlier document and node.
        parsed = parse(parser);
    }
    catch (const JDF::Exception& exception)
    {
        failure = exception.getMessage();
        return -1;
    }
    if (!parsed)
    {
        failure = L"JDF could not be parsed: " + parser.GetErrorText();
        return -4;
    }
    try
    {
        m_document = parser.GetDocument();
    }
    catch (const JDF::Exception& exception)
    {
        failure = exception.getMessage();
        return -2;
    }
    try
    {
        m_rootNode = m_document.GetRoot();
    }
    catch (const JDF::Exception& exception)
    {
        failure = exception.getMessage();
        return -3;
    }
    return 0;
}

void CJDFUtils::ParseOrThrow(const ParseCall& parse)
{
    std::wstring failure;
    if (ParseInto(parse, failure) != 0)
        throw JDF::Exception(failure);
}

int CJDFUtils::InitFromString(std::wstring jdfText)
{
    // Handed to the parser as UTF-8 bytes, unlike in the constructor, which passes wide text. The
    // buffer outlives the parse because ParseInto runs the lambda before returning.
    const std::string utf8 = StringUtils::UTF8FromUni(jdfText);
    // The reason is dropped here and does not reach GetErrors; the caller has just the code to go
    // by.
    std::wstring failure;
    return ParseInto([&utf8](JDF::JDFParser& parser) {
        return parser.StringParse(utf8, false, true, true, nullptr, JDF::WString());
    }, failure);
}

int CJDFUtils::InitFromFile(std::wstring fileName)
{
    std::wstring failure;
    return ParseInto([&fileName](JDF::JDFParser& parser) { return ParseFile(parser, JDF::WString(fileName)); },
                     failure);
}

int CJDFUtils::InitFromFile(const char* fileName)
{
    return InitFromFile(std::wstring(JDF::WString(fileName)));
}

int CJDFUtils::InitFromStream(JDF::InputStream& stream)
{
    std::wstring failure;
    return ParseInto([&stream](JDF::JDFParser& parser) {
        return parser.StreamParse(stream, false, true, true, nullptr, JDF::WString());
    }, failure);
}

int CJDFUtils::InitFromDoc(JDF::JDFDoc document)
{
    // Stored before the root is taken, so the new document stays in place even when the answer is
    // -1.
    m_document = document;
    try
    {
        m_rootNode = m_document.GetRoot();
    }
    catch (const JDF::Exception&)
    {
        return -1;
    }
    return 0;
}

int CJDFUtils::InitFromNode(JDF::JDFNode node)
{
    // Texts left from work on an earlier node must not be reported for this one.
    m_errors.str(std::wstring());
    m_document = node.GetOwnerDocument();
    m_rootNode = node;
    return 0;
}

std::wstring CJDFUtils::GetErrors()
{
    const std::wstring errors = m_errors.str();
    m_errors.str(std::wstring());
    return errors;
}

int CJDFUtils::IncludesType(JDF::JDFNode node, const char* type)
{
    const JDF::WString wanted(type);
    const JDF::WString nodeType = node.GetType();
    if (nodeType == wanted)
        return 1;
    // Types is consulted for these two kinds alone. A Combined node listing "Interpretation
    // DigitalPrinting" answers 1 for DigitalPrinting, while a Product node answers 0 without its
    // Types being read.
    if (nodeType != L"Combined" && nodeType != L"ProcessGroup")
        return 0;
    for (const JDF::WString& listed : node.GetTypes())
    {
        if (listed == wanted)
            return 1;
    }
    return 0;
}

int CJDFUtils::IncludesType(const char* type)
{
    return IncludesType(m_rootNode, type);
}

JDF::vJDFNode CJDFUtils::NodesOfType(const char* type) const
{
    // The finders' searches below the start node all pass through this call and share its
    // activation argument. The start node itself is tested by the finders, without it.
    return m_rootNode.GetvJDFNode(JDF::WString(type), JDF::JDFNode::Activation_Active, false);
}

void CJDFUtils::AddError(const wchar_t* line, const JDF::Exception& exception)
{
    m_errors << line << L"\n" << exception.getMessage();
}

int CJDFUtils::FindDPNode(JDF::JDFNode& node)
{
    try
    {
        const JDF::WString rootType = m_rootNode.GetType();
        // IncludesType would also accept a ProcessGroup, so the type is checked first: a group is
        // FindDPMgrNode's answer, and here the search goes on to the nodes below it.
        if (rootType == L"DigitalPrinting"
            || (rootType == L"Combined" && IncludesType(m_rootNode, kDigitalPrinting)))
        {
            node = m_rootNode;
            return 0;
        }
        const JDF::vJDFNode printing = NodesOfType(kDigitalPrinting);
        if (!printing.empty())
        {
            // The last match wins: with two DigitalPrinting nodes below a Product, the second in
            // search order is returned. For the Combined nodes further down it is the first.
            node = printing.back();
            return 0;
        }
        for (const JDF::JDFNode& combined : NodesOfType("Combined"))
        {
            if (IncludesType(combined, kDigitalPrinting))
            {
                node = combined;
                return 0;
            }
        }
        // Art delivery nodes stand in only when no printing node was found, so a 0 from this
        // method does not prove that the node prints. The vio name is tried before the dsea one.
        for (const char* artDelivery : {"vio:ArtDelivery", "dsea:ArtDelivery"})
        {
            const JDF::vJDFNode found = NodesOfType(artDelivery);
            if (!found.empty())
            {
                node = found.front();
                return 0;
            }
        }
        // Clears whatever the caller passed in, so that a 1 comes with a null node.
        node = JDF::JDFNode();
        return 1;
    }
    catch (const JDF::Exception& exception)
    {
        AddError(L"JDF Exception in FindDPNode", exception);
        return -1;
    }
}

int CJDFUtils::FindRootOrDescendant(JDF::JDFNode& node, const char* type, bool last, const wchar_t* operation)
{
    try
    {
        if (m_rootNode.GetType() == JDF::WString(type))
        {
            node = m_rootNode;
            return 0;
        }
        const JDF::vJDFNode found = NodesOfType(type);
        // Emptiness is tested first because front and back are undefined on an empty vector.
        // FindApprovalNode asks for the last match, FindProductNode for the first.
        node = found.empty() ? JDF::JDFNode() : (last ? found.back() : found.front());
        return found.empty() ? 1 : 0;
    }
    catch (const JDF::Exception& exception)
    {
        AddError(operation, exception);
        return -1;
    }
}

int CJDFUtils::FindApprovalNode(JDF::JDFNode& node)
{
    return FindRootOrDescendant(node, "Approval", true, L"JDF Exception in FindApprovalNode");
}

int CJDFUtils::FindProductNode(JDF::JDFNode& node)
{
    return FindRootOrDescendant(node, "Product", false, L"JDF Exception in FindProductNode");
}

// Serves both FindDPMgrNode and FindMISDPNode, which find the same node and differ in their error
// text.
int CJDFUtils::FindProcessGroupWithDP(JDF::JDFNode& node, const wchar_t* operation)
{
    try
    {
        if (m_rootNode.GetType() == L"ProcessGroup" && IncludesType(m_rootNode, kDigitalPrinting))
        {
            node = m_rootNode;
            return 0;
        }
        for (const JDF::JDFNode& group : NodesOfType("ProcessGroup"))
        {
            if (IncludesType(group, kDigitalPrinting))
            {
                node = group;
                return 0;
            }
        }
        node = JDF::JDFNode();
        return 1;
    }
    catch (const JDF::Exception& exception)
    {
        AddError(operation, exception);
        return -1;
    }
}

int CJDFUtils::FindDPMgrNode(JDF::JDFNode& node)
{
    return FindProcessGroupWithDP(node, L"JDF Exception in FindDPMgrNode");
}

int CJDFUtils::FindMISDPNode(JDF::JDFNode& node)
{
    return FindProcessGroupWithDP(node, L"JDF Exception in FindMISDPNode");
}

JDF::JDFNode CJDFUtils::GetActiveNode()
{
    JDF::JDFNode node;
    // The order is the preference, and || stops at the first success. A -1 counts like a 1 here:
    // the next finder is still tried, and the error text stays for GetErrors.
    if (FindDPNode(node) == 0 || FindDPMgrNode(node) == 0 || FindProductNode(node) == 0)
        return node;
    return JDF::JDFNode();
}

int CJDFUtils::GetRunList(JDF::JDFRunList& runList)
{
    JDF::JDFNode printing;
    if (FindDPNode(printing) != 0)
        return -1;
    try
    {
        runList = printing.GetMatchingResource(L"RunList", JDF::JDFNode::ProcessUsage_Any, nullptr, 0);
        return 0;
    }
    catch (const JDF::Exception& exception)
    {
        AddError(L"JDF Exception in GetRunList:GetMatchingResource. Failed to get runlist from the DigitalPrinting Node",
                 exception);
        return -1;
    }
}

int CJDFUtils::RunListReady(JDF::JDFRunList& runList)
{
    // Layout content may stand inline or be a reference to an element kept elsewhere, so either
    // tag is enough.
    return !runList.GetChildByTagName(L"LayoutElement").isNull()
           || !runList.GetChildByTagName(L"LayoutElementRef").isNull();
}
