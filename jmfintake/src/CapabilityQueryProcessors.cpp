#include "CapabilityQueryProcessors.h"

#include "HandledMessages.h"
#include "Logger.h"
#include "jdf/WrittenNodes.h"

#include <array>
#include <memory>
#include <string>

namespace
{
// One MessageService with all five flags written.
void AddMessageService(JDF::JDFResponse& response, const SHandledMessage& handled)
{
    JDF::JDFMessageService element = response.AppendMessageService();
    element.SetAcknowledge(false);
    element.SetCommand(handled.command);
    element.SetPersistent(handled.persistent);
    element.SetQuery(handled.query);
    element.SetSignal(false);
    element.SetType(handled.type);
}

// The MessageService elements of one listing, as text.
class CListedServices : public JDF::WrittenNodes
{
public:
    explicit CListedServices(std::string text) : m_text(std::move(text)) {}
    bool WriteTo(const std::function<bool(std::string_view)>& write) const override { return write(m_text); }

private:
    const std::string m_text;
};

// The listing of the commands or the queries, or both, as text; none when
// it lists nothing. Its scratch Response stands where an answer's does,
// under the JMF root, so the text is what the same elements would give
// there.
std::shared_ptr<const JDF::WrittenNodes> WriteListing(bool listCommands, bool listQueries)
{
    JDF::JDFDoc scratch(JDF::JDFDoc::DocType_JMF);
    JDF::JDFResponse listing = scratch.GetJMFRoot().AppendResponse(L"KnownMessages");
    for (const SHandledMessage& handled : HandledMessages())
    {
        if (handled.query ? listQueries : listCommands)
            AddMessageService(listing, handled);
    }
    if (listing.GetFirstChildElement().isNull())
        return nullptr;
    std::string text;
    JDF::WriteChildrenAs(listing, listing, text);
    return std::make_shared<CListedServices>(std::move(text));
}

// The listings depend on nothing but the query's two flags: each is
// written once, and every answer that lists the same is given its text.
std::shared_ptr<const JDF::WrittenNodes> Listing(bool listCommands, bool listQueries)
{
    using Listings = std::array<std::shared_ptr<const JDF::WrittenNodes>, 4>;
    static const Listings listings = [] {
        Listings made;
        for (int flags = 0; flags < 4; ++flags)
            made[flags] = WriteListing((flags & 2) != 0, (flags & 1) != 0);
        return made;
    }();
    return listings[(listCommands ? 2 : 0) + (listQueries ? 1 : 0)];
}
} // namespace

int CSubmissionMethodsProcessor::Process(JDF::JDFResponse& response, bool)
{
    try
    {
        JDF::JDFSubmissionMethods methods = response.AppendSubmissionMethods();
        methods.SetFile(true);
        methods.SetHttpGet(true);
        methods.SetMIME(true);
        methods.SetPackaging(JDF::JDFSubmissionMethods::Packaging_MIME);
        methods.SetURLSchemes({L"file", L"ftp", L"http"});
        return 0;
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"Failed in CSubmissionMethodsProcessor::Process");
        return 1;
    }
}

int CKnownMessagesProcessor::Process(JDF::JDFResponse& response, bool)
{
    try
    {
        const JDF::JDFKnownMsgQuParams params = m_message.GetKnownMsgQuParams(0);
        if (std::shared_ptr<const JDF::WrittenNodes> listing =
                Listing(params.GetListCommands(), params.GetListQueries()))
            JDF::AppendWrittenChildren(response, std::move(listing));
        return 0;
    }
    catch (...)
    {
        return 1;
    }
}
