#pragma once

#include "jdf/JDF.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// One JDF document and the node its searches start from; answers which node
// is the digital printing process, the product, the approval, the process
// group that includes digital printing, and the node to work on. Finders
// answer 0 found, 1 not found (null node), -1 on a JDF library exception,
// whose text stays in the object until GetErrors fetches it.
class CJDFUtils
{
public:
    CJDFUtils();
    // Parse JDF text, a file or a stream; a failed parse throws a
    // JDF::Exception.
    explicit CJDFUtils(std::wstring jdfText);
    explicit CJDFUtils(const char* fileName);
    explicit CJDFUtils(JDF::InputStream& stream);
    explicit CJDFUtils(JDF::JDFDoc document);
    explicit CJDFUtils(JDF::JDFNode node);
    virtual ~CJDFUtils() = default;

    // Process-wide set-up of the XML platform and the JDF library.
    int Init();
    // 0 done; -4 text that does not parse; -1, -2, -3 an exception while
    // parsing, taking the document, taking its root element.
    int InitFromString(std::wstring jdfText);
    int InitFromFile(std::wstring fileName);
    int InitFromFile(const char* fileName);
    int InitFromStream(JDF::InputStream& stream);
    int InitFromDoc(JDF::JDFDoc document);
    int InitFromNode(JDF::JDFNode node);
    std::wstring GetErrors();
    // The document the object holds (a handle on it, not a copy).
    JDF::JDFDoc GetDocument() const { return m_document; }

    // 1 when the node is of the type, or is a Combined or ProcessGroup
    // node whose Types hold it; else 0.
    int IncludesType(JDF::JDFNode node, const char* type);
    int IncludesType(const char* type);

    int FindDPNode(JDF::JDFNode& node);
    int FindApprovalNode(JDF::JDFNode& node);
    int FindProductNode(JDF::JDFNode& node);
    int FindDPMgrNode(JDF::JDFNode& node);
    int FindMISDPNode(JDF::JDFNode& node);
    // The digital printing node, else the process group that includes it,
    // else the product node, else a null node.
    JDF::JDFNode GetActiveNode();
    // 0 with the digital printing node's input run list; -1 otherwise.
    int GetRunList(JDF::JDFRunList& runList);
    // Whether layout content (LayoutElement or LayoutElementRef) is below.
    int RunListReady(JDF::JDFRunList& runList);

    // Run lists (RunListQueries.cpp). The run lists below runList (child
    // RunLists with a Run attribute, depth first) and runList itself, that
    // name a file.
    JDF::vElement GetRuns(JDF::JDFRunList& runList);
    // Pages of one run list: NPage, or the pages of its Pages ranges that
    // lie below NPage (ranges cut at NPage - 1).
    int RunListLeafPageCount(JDF::JDFRunList runList);
    // Pages of a run list tree: the sum over its RunList children, or its
    // own count when it has none; -1 on any failure, also for a sum beyond
    // an int.
    int RunListCountPagesRecurse(JDF::JDFRunList runList);
    // Pages of the digital printing node's run list; -1 without one.
    int RunListCountPages();
    // Links the run list to the digital printing node as its Document;
    // -1 without a digital printing node.
    int PutRunList(JDF::JDFRunList& runList);

    // Media (MediaQueries.cpp). The input Media links and resources of the
    // digital printing node, in order: 0, or -1.
    int GetJobMediaLinks(std::vector<JDF::JDFResourceLink>& links);
    int GetJobMedia(std::vector<JDF::JDFMedia>& media);
    // 0 when every media names its paper catalog entry ("ZQL:QKPaperCatalogID",
    // the maker's namespace under any prefix), else 8.
    int JobMediaPCIDReady(std::vector<JDF::JDFMedia> media);
    // Bits of what some media lack: 1 a product id, 2 a Dimension, 4 a
    // Location; -1 for no media.
    int JobMediaNotReady(std::vector<JDF::JDFMedia> media);
    // Appends the Media of a PaperCatalog document, or of the ResourcePool
    // of a JDF document: 0, or -1 with an error text.
    int GetMediaCatalog(std::vector<JDF::JDFMedia>& media);
    // Makes target (of another document) a copy of source, children and
    // attributes, that keeps target's ID and has none when target had none;
    // nothing when both lie in one document.
    void CopyResource(JDF::JDFResource& target, const JDF::JDFResource& source);
    // Copies "EngineMID" into "ZQL:EngineMID" of the maker's namespace.
    static void ConvertEngineMIDToZQLEngineMID(JDF::JDFMedia& media);

    // The job (JobQueries.cpp). Of the active node: its NodeInfo's LastEnd
    // ("YYYY-MM-DD hh:mm" and seconds since 1970), customer id and company
    // appended to customer, and the root node's DescriptiveName: 0, or -1.
    int GetMisc(std::wstring& jobName, std::wstring& customer, std::wstring& lastEnd, long& lastEndSeconds);
    // The Amount of the active node's output Component link, or the sum of
    // its AmountPool's part amounts; 1 when it names none: 0, or -1.
    int GetFinalProductAmount(double& amount);

private:
    using ParseCall = std::function<bool(JDF::JDFParser&)>;
    // Runs a parse and takes its document and root node: 0, -4, -1, -2 or
    // -3 as the Init operations answer; failure gets the reason.
    int ParseInto(const ParseCall& parse, std::wstring& failure);
    // The same for the constructors, which throw the failure on.
    void ParseOrThrow(const ParseCall& parse);
    // Every node of the type below the root node, in search order.
    JDF::vJDFNode NodesOfType(const char* type) const;
    // The root node when it is of the type, else the first or last node of
    // the type below it.
    int FindRootOrDescendant(JDF::JDFNode& node, const char* type, bool last, const wchar_t* operation);
    int FindProcessGroupWithDP(JDF::JDFNode& node, const wchar_t* operation);
    void AddError(const wchar_t* line, const JDF::Exception& exception);

    std::wostringstream m_errors;
    JDF::JDFDoc m_document;
    JDF::JDFNode m_rootNode;
};
