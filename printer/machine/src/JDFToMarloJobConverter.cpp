// A JDF job node as a printer job: the job properties in the order the job
// server receives them, the drop counts and the content files.

#include "JDFToMarloJobConverter.h"

#include "JDFUtils.h"
#include "JobPropertyText.h"
#include "Logger.h"
#include "MarloMachineJob.h"
#include "StringUtils.h"
#include "jdf/JDF.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <memory>
#include <sstream>

namespace
{
// "Url" of a job whose DigitalPrinting node has no CommentURL.
const char* const DEFAULT_COMMENT_URL = "http://www.zql-printers.example/";
// Inks the job server counts drops for.
const size_t INK_SLOTS = 12;

std::string Narrow(const std::wstring& text)
{
    return StringUtils::stringFromwstring(text);
}

// The text read as a number; 0 when it is none.
double ReadNumber(const std::wstring& text)
{
    std::wistringstream stream(text);
    // The classic locale keeps the point as decimal separator whatever the global locale is.
    stream.imbue(std::locale::classic());
    double value = 0;
    return (stream >> value) ? value : 0;
}

// An ink's drop-size attribute of the maker's namespace as a dot count,
// truncated toward zero, kept inside the counts' range.
CORBA::Long DropSize(const JDF::KElement& ink, const wchar_t* name)
{
    const double value = ink.GetRealAttribute(name, JDF::ZQL_NAMESPACE_URI);
    if (std::isnan(value))
        return 0;
    // Clamped before the cast, which is undefined for a double out of range: 3.9 gives 3, -3.9
    // gives -3 and 1e12 gives 2147483647.
    return static_cast<CORBA::Long>(std::max<double>(INT_MIN, std::min<double>(INT_MAX, std::trunc(value))));
}

// Fills the job step by step; the order of the calls is the order of the job's properties.
// Component must run before Margins, which uses the size it kept. The job is held by reference and
// has to outlive the builder.
class CJobBuilder
{
public:
    explicit CJobBuilder(CMarloMachineJob& job) : m_job(job) {}

    // A repeated name is added again, not replaced.
    void Append(const char* name, const std::string& value) { m_job.m_properties.emplace_back(name, value); }
    void Append(const char* name, long value) { Append(name, std::to_string(value)); }
    void AppendNumber(const char* name, double value) { Append(name, PropertyNumber(value)); }

    // A job with cached content takes the files and run ids of the map and appends no property. A
    // preview job has the preview as its one file, also named in PathToGIF, and gets no run ids
    // here.
    void ContentFiles(bool contentCached, const ContentFileMap& contentFiles, const std::wstring& previewPath)
    {
        if (contentCached)
        {
            // File and run id belong together by index, so the count and both arrays take their
            // size from the same map; an empty map gives a count of 0.
            m_job.m_contentFileCount = static_cast<int>(contentFiles.size());
            m_job.m_contentFiles.reset(new wxFileName[contentFiles.size()]);
            m_job.m_runIds.reset(new std::wstring[contentFiles.size()]);
            int i = 0;
            for (const auto& file : contentFiles)
            {
                m_job.m_contentFiles[i] = file.first.fileName;
                m_job.m_runIds[i] = file.second;
                ++i;
            }
            return;
        }
        const std::string path = PropertyPath(wxString(previewPath));
        std::cout << "Printing preview path " << path << std::endl;
        Append("PathToGIF", path);
        m_job.m_contentFileCount = 1;
        m_job.m_contentFiles.reset(new wxFileName[1]);
        m_job.m_contentFiles[0] = wxFileName(wxString(previewPath));
    }

    // "Copies" from the output Component link, and for a preview job the
    // aspect; the Component's size is kept for the margins. Any failure in
    // here is ignored: what was appended stays.
    void Component(const JDF::JDFNode& printing)
    {
        try
        {
            const JDF::JDFResourceLink link =
                printing.GetMatchingLink(L"Component", JDF::JDFNode::ProcessUsage_AnyOutput);
            // Stays 0 without an Amount. wcstol reads the leading whole number: 12.7 gives 12, and
            // text without one gives 0.
            long copies = 0;
            if (link.HasAttribute(L"Amount"))
                copies = std::wcstol(link.GetAttribute(L"Amount").c_str(), nullptr, 10);
            // No count, or one not above 0 (a negative Amount too), prints once.
            Append("Copies", copies > 0 ? copies : 1);

            const JDF::JDFComponent component = link.GetTarget();
            // Copies is already appended; without a component the kept size stays 0 and no aspect
            // is added.
            if (component.isNull())
                return;
            const JDF::JDFShape size = component.GetDimensions();
            m_componentWidth = size.GetX();
            m_componentHeight = size.GetY();
            if (m_job.m_isPreview)
            {
                AppendAspect("AspectX", component.GetAspectX(), "600");
                AppendAspect("AspectY", component.GetAspectY(), "360");
            }
        }
        catch (...)
        {
        }
    }

    void DueDate(const JDF::JDFNode& node)
    {
        const JDF::JDFNodeInfo info = node.GetNodeInfo();
        if (info.isNull())
            return;
        const JDF::WString lastEnd = info.GetLastEnd();
        // A bare date, YYYY-MM-DD, has 10 characters and is too short: it needs at least the T
        // that follows to be used. Otherwise the text of a default-made JDFDate takes its place.
        const std::wstring date = lastEnd.size() >= 11 ? lastEnd : JDF::JDFDate().DateTimeISO();
        Append("DueDate", std::to_string(CJDFToMarloJobConverter::GetDateinSeconds(date)));
    }

    // The Media the MediaLink names; only without a link the pool's first.
    void Media(const JDF::JDFNode& printing)
    {
        const JDF::JDFResourceLink link = printing.GetResourceLinkPool().GetElement(L"MediaLink");
        const JDF::JDFResource resource =
            link.isNull() ? printing.GetPoolResource(L"Media") : link.GetTargetOfKind(L"Media");
        // The job's media type and product id then stay as they were made.
        if (resource.isNull())
            return;
        const JDF::JDFMedia media(resource);
        m_job.m_mediaType = CJDFToMarloJobConverter::getMediaType(media.GetMediaUnit());
        m_job.m_mediaProductId = media.GetProductID();
    }

    // Thirteen option properties per "ZQL:MarloProp" below the node, under
    // whatever prefix the ticket binds the maker's namespace to.
    void PrinterOptions(const JDF::JDFNode& node)
    {
        // Two such elements give the options twice in the property list, while m_workspaceName
        // keeps the last one's workspace.
        for (const JDF::KElement& options : node.GetChildrenByTagName(L"ZQL:MarloProp", JDF::ZQL_NAMESPACE_URI))
        {
            auto text = [&options](const wchar_t* name) { return options.GetAttribute(name); };
            Append("FullBleed", Narrow(text(L"FullBleed")));
            Append("Mirror", Narrow(text(L"Mirror")));
            Append("Center", Narrow(text(L"Center")));
            // Names and values change on the way: PrintDirection becomes the boolean
            // Unidirectional, and below Smoothing becomes SmoothLevel and Curing CuringLevel.
            Append("Unidirectional",
                   CJDFToMarloJobConverter::getPrintDirection(text(L"PrintDirection")) ? "true" : "false");
            Append("InterlaceMode", CJDFToMarloJobConverter::getInterlaceMode(text(L"InterlaceMode")));
            Append("SmoothLevel", CJDFToMarloJobConverter::getSmoothingLevel(text(L"Smoothing")));
            Append("ShutterMode", CJDFToMarloJobConverter::getShutterMode(text(L"ShutterMode")));
            Append("GlossMode", CJDFToMarloJobConverter::getGlossMode(text(L"GlossMode")));
            Append("CarriageSpeed", CJDFToMarloJobConverter::getCarriageSpeed(text(L"CarriageSpeed")));
            Append("CuringLevel", CJDFToMarloJobConverter::getLampCuringLevel(text(L"Curing")));
            Append("AddHeader", Narrow(text(L"AddHeader")));
            Append("AddFooter", Narrow(text(L"AddFooter")));
            Append("WorkspaceName", Narrow(text(L"Workspace")));
            m_job.m_workspaceName = text(L"Workspace");
        }
    }

    void Colorants(const JDF::JDFNode& printing)
    {
        const JDF::JDFResource resource = printing.GetLinkedResource(L"ColorantControl");
        if (resource.isNull())
            return;
        const std::vector<JDF::WString> names = JDF::JDFColorantControl(resource).GetColorantOrderNames();
        std::string order;
        for (const JDF::WString& name : names)
            order += ColorCode(name);
        // Counts names, not letters: Cyan, Magenta, Yellow, Black give 4 and CMYK, but a name
        // ColorCode has no letter for still counts.
        Append("Colors", static_cast<long>(names.size()));
        Append("ColorOrder", order);
    }

    void Inks(const JDF::JDFNode& printing)
    {
        const JDF::JDFResource resource = printing.GetLinkedResource(L"Ink");
        if (resource.isNull())
            return;
        const JDF::JDFInk ink(resource);
        // One drop per dot is assumed when the attribute can't be read, so just the first drop
        // size is filled.
        int dropsPerDot = 1;
        int number = 0;
        if (ink.GetIntegerAttribute(L"ZQL:DropsPerDot", number, JDF::ZQL_NAMESPACE_URI))
        {
            Append("DropsPerDot", number);
            dropsPerDot = number;
        }
        if (ink.GetIntegerAttribute(L"ZQL:BitsPerDot", number, JDF::ZQL_NAMESPACE_URI))
            Append("BitsPerDot", number);

        const JDF::vElement inks = ink.GetChildElementVector();
        QvORB::Adapter::InkCounts& counts = m_job.m_inkCounts;
        // An ink's position among the child elements is its slot in the counts; inks past the
        // twelfth are left out.
        for (size_t i = 0; i < std::min(inks.size(), INK_SLOTS); ++i)
        {
            counts.firstDropSize[i] = DropSize(inks[i], L"ZQL:FirstDropSizeDots");
            // A DropsPerDot of 2 fills the first and second sizes, 3 all three; sizes not filled
            // keep their earlier value.
            if (dropsPerDot > 1)
                counts.secondDropSize[i] = DropSize(inks[i], L"ZQL:SecondDropSizeDots");
            if (dropsPerDot == 3)
                counts.thirdDropSize[i] = DropSize(inks[i], L"ZQL:ThirdDropSizeDots");
        }
    }

    void Margins(const JDF::JDFNode& printing)
    {
        const JDF::JDFResource resource = printing.GetLinkedResource(L"DigitalPrintingParams");
        if (resource.isNull())
            return;
        const JDF::JDFDigitalPrintingParams params(resource);
        const double bottom = params.GetNonPrintableMarginBottom();
        const double left = params.GetNonPrintableMarginLeft();
        const double right = params.GetNonPrintableMarginRight();
        const double top = params.GetNonPrintableMarginTop();
        AppendNumber("WhiteSpaceBottom", bottom);
        AppendNumber("WhiteSpaceLeft", left);
        AppendNumber("WhiteSpaceRight", right);
        AppendNumber("WhiteSpaceTop", top);
        // The margins are taken off the component's size: 1000 wide with 10 left and 20 right
        // gives 970.
        AppendNumber("DwX", m_componentWidth - left - right);
        AppendNumber("DwY", m_componentHeight - bottom - top);
    }

private:
    void AppendAspect(const char* name, const JDF::WString& text, const char* absent)
    {
        // The fallback goes out as the text given; a value that is present but no number becomes
        // 0.
        Append(name, text.empty() ? std::string(absent) : PropertyNumber(ReadNumber(text)));
    }

    // The printer's letter for a separation; empty for a name it has none
    // for (one holding "Light" further in, or too short to give one).
    static std::string ColorCode(const std::wstring& name)
    {
        const size_t light = name.find(L"Light");
        if (light == 0)
        {
            // Comes before the general rule, which would turn LightBlack into b.
            if (name.compare(0, 10, L"LightBlack") == 0)
                return "k";
            // The letter after Light in lower case: LightCyan gives c, Light alone nothing.
            return name.size() > 5 ? Narrow(std::wstring(1, static_cast<wchar_t>(std::towlower(name[5])))) : "";
        }
        if (light != std::wstring::npos)
            return "";
        // Black and names starting with it take K; by first letter they would share B with Blue.
        if (name.compare(0, 5, L"Black") == 0)
            return "K";
        // Matches in any case, ahead of the first-letter rule, which would give c or C.
        if (wcscasecmp(name.c_str(), L"clear_ink") == 0)
            return "A";
        return name.empty() ? "" : Narrow(name.substr(0, 1));
    }

    CMarloMachineJob& m_job;
    // The component's size, 0 until Component reads one; Margins subtracts from it.
    double m_componentWidth = 0;
    double m_componentHeight = 0;
};
} // namespace

// Builds the job in a fixed sequence and returns it to a caller that then owns it. Null means no
// printing node was found. Content files, due date and printer options come from the arguments and
// the given node, the other steps read the printing node found through it.
IDeviceJob* CJDFToMarloJobConverter::ConvertJDFToMachineJob(JDF::JDFNode& node, std::wstring queueEntryId,
                                                            std::wstring, bool, bool contentCached,
                                                            ContentFileMap& contentFiles, std::wstring previewPath)
{
    m_logger = Logger::Initialise();
    auto job = std::make_unique<CMarloMachineJob>();
    CJobBuilder builder(*job);
    // Set before Component runs, which adds the aspects only for a preview.
    job->m_isPreview = !contentCached;
    builder.Append("EnableFastImport", contentCached ? "false" : "true");
    job->m_queueEntryId = queueEntryId;
    builder.ContentFiles(contentCached, contentFiles, previewPath);

    JDF::JDFNode printing;
    CJDFUtils utils(node);
    // 0 means found. On any other result the unique_ptr deletes the half-filled job.
    if (utils.FindDPNode(printing) != 0)
        return nullptr;
    // A node that an ancestor names has no name of its own: the processing
    // steps give it none.
    job->m_jobName = printing.GetInheritedAttribute(L"DescriptiveName");

    builder.Component(printing);
    const JDF::WString url = printing.GetCommentURL();
    builder.Append("Url", url.empty() ? std::string(DEFAULT_COMMENT_URL) : Narrow(url));
    builder.DueDate(node);
    builder.Media(printing);
    builder.PrinterOptions(node);
    // Colours, inks and margins are sent only for a preview; a job with cached content goes
    // without them.
    if (job->m_isPreview)
    {
        builder.Colorants(printing);
        builder.Inks(printing);
        builder.Margins(printing);
    }
    return job.release();
}
