#pragma once

#include "IJDFProcessor.h"

#include "jdf/JDFIntents.h"
#include "jdf/JDFNode.h"
#include "jdf/JDFProcessResources.h"
#include "jdf/JDFResourceKinds.h"

#include <map>
#include <string>
#include <vector>

class Logger;

// Turns a product-intent ticket into a process ticket the printer side can
// run: below the Product node a Combined node of the types LayoutPreparation,
// Imposition, Interpreting, Rendering and DigitalPrinting with its process
// resources, the product's output Component and a Created audit.
// - ArtDelivery style (the Product links an ArtDeliveryIntent and has no
//   child products): one product whose content is the ArtDelivery's run list.
// - Brackmere style (no ArtDeliveryIntent, child products): a book converted
//   section by section (covers, book blocks, bodies).
// - Anything else: a minimal Combined node, and the step fails with -1.
class CIntentConverter : public IJDFProcessor
{
public:
    CIntentConverter();

    // 0 converted (node re-seated to the Product node); negative otherwise,
    // with whatever was added left in the document.
    int Process(std::wstring queueEntryId, JDF::JDFNode& node, int index) override;

    // On the working node: 0 an active DigitalPrinting node (its defaults
    // set), 1 an active DigitalPrinting process group, 2 an active Product
    // node, -2 none active or none at all, -1 a JDF library failure.
    int NeedsProcessConversion();
    // Gives the node a DescriptiveName when it and its ancestors have none;
    // -1 for a null node.
    int SetDefaultDPValues(JDF::JDFNode node);

    // Mapping rules shared by both styles (IntentMappingRules.cpp).
    // Snaps the A4 and A3 sizes (595..596 to 595, 1190..1192 to 1191,
    // 841..842 to 842), else rounds to one decimal.
    double RoundedPoints(double points);
    // The Media coating of an intent coating, by name; 1 (None) for values
    // the Media list lacks.
    int ItoP_Media_Front_Coating(int intentCoating);
    int ItoP_Media_Back_Coating(int intentCoating);

    // Brackmere-style books (BrackmereBook.cpp).
    // The child Product of parent that produces the index-th Component of
    // the ProductType that parent consumes; null when there is none.
    JDF::JDFNode FindLinkedComponentChildProductType(JDF::JDFNode parent, std::wstring productType, int index);
    // Converts one section into the combined node: its files into
    // partitions of runList, its pages into pageTable[sectionNumber] (the
    // table grows as needed), its colour, layout and media onto the node's
    // resources (sectionKind 0) or their RunIndex partitions. 0, -2 without
    // ArtDelivery content, the copy's failure, -1 on a size mismatch of a
    // bound book.
    int AddBrackmereSection(JDF::JDFNode combinedNode, JDF::JDFRunList runList, JDF::JDFNode section,
                            std::vector<int>& pageTable, int sectionNumber,
                            JDF::JDFSpanBindingType::EnumSpanBindingType bindingType, int sectionKind);

    // Run list copying and page counting (RunListCopy.cpp).
    // Copies every file of source into a new Run partition "section_file"
    // of target; the pages copied, or -1.
    int RunListCopyHelper(JDF::JDFRunList target, JDF::JDFRunList source, int sectionNumber, int& fileCounter);
    // The pages of one leaf: NPage (1 for a file without one, written
    // onto the leaf), cut to what its Pages select (Pages rewritten).
    int RunListLeafPageCount(JDF::JDFRunList runList);
    // The pages of the file a run list names: 1; the file is not opened.
    int CountPDLPages(JDF::JDFRunList runList);

private:
    int ConvertArtDeliveryStyle(JDF::JDFNode& node);
    int ConvertBrackmereStyle(JDF::JDFNode& node);
    int BuildMinimalNode();

    // The Combined node below the working node, Ready and Active.
    JDF::JDFNode AddCombinedNode();
    // Appends the process resource with status Available and, when given,
    // its CombinedProcessIndex on the node's first link of that name.
    JDF::JDFResource AppendProcessResource(JDF::JDFNode& combined, const wchar_t* name,
                                           JDF::JDFNode::EnumProcessUsage usage, const wchar_t* combinedIndex);
    // Appends RunList, LayoutPreparationParams, ColorantControl,
    // RenderingParams and DigitalPrintingParams in this order.
    void AppendBaseProcessResources(JDF::JDFNode& combined);
    // Links the Product's first output Component as the node's output, its
    // amount copied as text (or as a number).
    void LinkProductComponent(JDF::JDFNode& combined, bool amountAsText);
    void AddCreatedAudit(JDF::JDFNode& combined, const wchar_t* author);
    // The working node's first resource of the name (usage Any).
    JDF::JDFResource ProductIntent(const wchar_t* name) const;
    // The node's first resource of the name (usage Any).
    static JDF::JDFResource FirstResource(const JDF::JDFNode& node, const wchar_t* name);
    // What is logged when a product's ArtDelivery content is missing.
    struct SArtDeliveryTexts
    {
        const wchar_t* intent;
        const wchar_t* element;
        const wchar_t* runList;
    };
    // The run list of the product's first ArtDeliveryIntent's first
    // ArtDelivery; null, after logging what was missing, when there is none.
    JDF::JDFRunList ArtDeliveryRunList(const JDF::JDFNode& product, const SArtDeliveryTexts& missing);

    // Mapping rules (IntentMappingRules.cpp).
    void ApplySides(const JDF::JDFLayoutIntent& intent, JDF::JDFLayoutPreparationParams params);
    void ApplyColorStandard(const JDF::JDFColorIntent& intent, JDF::JDFColorantControl control);
    void ApplyArtDeliveryBinding(JDF::JDFNode& combined, const JDF::JDFBindingIntent& intent);
    void ApplyMediaIntent(const JDF::JDFMediaIntent& intent, JDF::JDFMedia media);
    // Adds " Stitching" (" HoleMaking", " Folding") to the node's types and
    // appends its Available parameters resource.
    JDF::JDFStitchingParams AddStitching(JDF::JDFNode& combined, const JDF::JDFBindingIntent& intent,
                                         JDF::JDFStitchingParams::EnumStitchType type);
    JDF::JDFHoleMakingParams AddHoleMaking(JDF::JDFNode& combined, const JDF::JDFBindingIntent& intent);
    JDF::JDFFoldingParams AddFolding(JDF::JDFNode& combined, const JDF::JDFBindingIntent& intent);
    JDF::JDFResource AddFinishingProcess(JDF::JDFNode& combined, const wchar_t* type, const wchar_t* params);
    // NumberOfStitches from the intent's SideStitching/StitchNumber Preferred.
    void ApplyStitchCount(const JDF::JDFBindingIntent& intent, JDF::JDFStitchingParams params);
    // Applies the book's binding; its binding type (LooseBinding without a
    // BindingIntent).
    JDF::JDFSpanBindingType::EnumSpanBindingType ApplyBrackmereBinding(JDF::JDFNode& combined);
    // The child Products of parent that produce the Components parent
    // consumes, by the Components' ProductType, in the order of parent's
    // Component links (as FindLinkedComponentChildProductType counts them).
    std::map<std::wstring, std::vector<JDF::JDFNode>> LinkedChildProducts(const JDF::JDFNode& parent);
    // The combined node's first resource of the name, looked up once per
    // node: the sections' Media make the lookup grow with the book.
    JDF::JDFResource BookResource(const JDF::JDFNode& combined, const wchar_t* name);
    // Converts the sections in book order; 0 or the failing row's code.
    int ConvertBookSections(JDF::JDFNode& combined, JDF::JDFSpanBindingType::EnumSpanBindingType bindingType,
                            std::vector<int>& pageTable, int& sectionNumber);
    // Applies the section's LayoutIntent to the layout target and the
    // section's Media; -1 when a bound book's page sizes differ.
    int ApplySectionLayout(JDF::JDFNode& combined, const JDF::JDFLayoutIntent& intent, JDF::JDFMedia media,
                           bool boundBook, int sectionKind, const JDF::WString& pageRange);

    // The types list of a text, split at white space.
    static std::vector<JDF::WString> SplitTypes(const std::wstring& text);

    std::wstring m_queueEntryId;
    JDF::JDFNode m_node;
    // The types of the Combined node being built, as one text.
    std::wstring m_types;
    // BookResource's lookups, of the one combined node.
    JDF::JDFNode m_bookResourcesOf;
    std::map<std::wstring, JDF::JDFResource> m_bookResources;
    Logger* m_logger;
};
