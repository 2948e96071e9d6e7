/*
 * Builds the MIME message that returns a JDF, with a ReturnQueueEntry command ahead of it that
 * points to it by Content-ID. Init creates the multipart and both IDs, the setters supply the JDF
 * and the queue entry, and MakeMime parses the JDF, adds the two parts and gives the multipart to
 * a new message. Init must therefore come before each MakeMime. Failures to parse or to build a
 * part are logged and end in a null result.
 */
#include "JMFMimePackMaker.h"

#include "Logger.h"

#include "jdf/Exception.h"
#include "jdf/JDFJMF.h"
#include "jdf/JDFNode.h"
#include "jdf/JDFParser.h"

#include <wx/utils.h>

#include <algorithm>
#include <cwctype>

namespace
{

const wchar_t* const DEFAULT_SENDER_ID = L"DOR Urezizezo";
// The top-level domain "invalid" is reserved, so this cannot be the domain of a real host.
const wchar_t* const DEFAULT_DOMAIN = L"jmf.invalid";

// The host's domain: its full name after the first dot. Looked up once: a
// lookup of the host's name waits as long as the resolver does.
const std::wstring& HostDomain()
{
    // The language runs this initialiser once even when several threads arrive together; a host
    // renamed later keeps its old domain here until the program restarts.
    static const std::wstring domain = [] {
        const std::wstring host = wxGetFullHostName().ToStdWstring();
        const size_t dot = host.find(L'.');
        // "press.example.com" gives "example.com"; "press" and "press." have nothing after a dot
        // and give the default.
        if (dot == std::wstring::npos || dot + 1 == host.size())
            return std::wstring(DEFAULT_DOMAIN);
        return host.substr(dot + 1);
    }();
    return domain;
}

std::vector<JDF::WString> WStrings(const std::vector<std::wstring>& texts)
{
    return std::vector<JDF::WString>(texts.begin(), texts.end());
}

// A quoted MIME parameter value: quotes and backslashes escaped, line
// breaks and other control characters left out, so a name cannot add
// header lines.
std::wstring QuotedParameter(const std::wstring& value)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : value)
    {
        if (c < 0x20 || c == 0x7F)
            continue;
        // The backslash goes in ahead of the character it protects: the name 5"x comes out as
        // "5\"x" with its outer quotes.
        if (c == L'"' || c == L'\\')
            quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

// The file name of the returned JDF: the job's DescriptiveName, else the
// queue entry id, ending in ".jdf"; empty without either.
std::wstring JDFFileName(const std::wstring& descriptiveName, const std::wstring& queueEntryID)
{
    const std::wstring& name = descriptiveName.empty() ? queueEntryID : descriptiveName;
    if (name.empty())
        return name;
    const std::wstring extension = L".jdf";
    // The size is checked first because the subtraction would wrap for a name shorter than the
    // extension.
    std::wstring ending = name.size() >= extension.size() ? name.substr(name.size() - extension.size()) : L"";
    // Only the copied ending is lowered, so "Cover.JDF" is returned unchanged, while "Cover"
    // becomes "Cover.jdf".
    std::transform(ending.begin(), ending.end(), ending.begin(), ::towlower);
    return ending == extension ? name : name + extension;
}

// 7bit only for text that is 7-bit.
int TransferEncodingOf(const std::string& body)
{
    // Read as unsigned, since a plain char may be signed and would then never reach 0x80.
    for (unsigned char byte : body)
    {
        if (byte >= 0x80)
            return JDF::MIMEBodyPart::E8BIT;
    }
    return JDF::MIMEBodyPart::E7BIT;
}

JDF::MIMEBasicPart* MakePart(const wchar_t* subtype, const std::wstring& contentId, const std::string& body)
{
    auto* part = new JDF::MIMEBasicPart(JDF::MIMEBasicPart::APPLICATION);
    part->setContentSubType(subtype);
    part->setContentEncoding(TransferEncodingOf(body));
    // RFC 2392: the header holds the id in angle brackets, "cid:" URLs
    // name it without them.
    part->setContentID(L"<" + contentId + L">");
    part->setBodyData(body);
    return part;
}

} // namespace

CJMFMimePackMaker::CJMFMimePackMaker()
    : m_logger(Logger::Initialise())
{
}

CJMFMimePackMaker::~CJMFMimePackMaker()
{
    // Owned until MakeMime hands it to a message.
    delete m_pMultiPart;
}

// The JDF and the queue entry ID are not touched here, so values set before a second Init stay in
// force.
void CJMFMimePackMaker::Init(const std::wstring& uniqueId, const std::wstring& senderId,
                             const std::wstring& deviceId, const std::vector<std::wstring>& completed,
                             const std::vector<std::wstring>& aborted)
{
    m_strUniqueID = uniqueId;
    // Frees a multipart that no message has taken over, as when Init is called twice.
    delete m_pMultiPart;
    m_pMultiPart = new JDF::MIMEMultiPart(L"related");
    m_strJMFContentID = GetNewCID();
    m_strJDFContentID = m_strJMFContentID + L"JDF";
    m_strSenderID = senderId;
    m_strDeviceID = deviceId;
    m_completed = completed;
    m_aborted = aborted;
}

void CJMFMimePackMaker::SetJDF(const std::string& jdf)
{
    m_strJDF = jdf;
}

std::wstring CJMFMimePackMaker::GetNewCID() const
{
    return m_strUniqueID + L"@" + HostDomain();
}

JDF::MIMEMessage* CJMFMimePackMaker::MakeMime()
{
    // Null before the first Init, and again once a package has been made.
    if (!m_pMultiPart)
        return nullptr;
    JDF::JDFParser parser;
    try
    {
        if (!parser.StringParse(m_strJDF, false))
        {
            m_logger->Log(0, L"CJMFMimePackMaker::MakeMime->Failed while parsing JDF ticket");
            return nullptr;
        }
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(0, L"CJMFMimePackMaker::MakeMime->Parsing JDF ticket failed");
        return nullptr;
    }
    // Without both parts the package would be useless to its receiver.
    if (!CreateReturnURLJMF() || !CreateSubmissionJDF(parser.GetDocument()))
        return nullptr;

    auto* message = new JDF::MIMEMessage();
    message->setBody(m_pMultiPart);
    // The message has the multipart now; cleared so that neither the destructor nor the next Init
    // deletes it.
    m_pMultiPart = nullptr;
    return message;
}

bool CJMFMimePackMaker::CreateReturnURLJMF()
{
    try
    {
        JDF::JDFDoc doc(JDF::JDFDoc::DocType_JMF);
        JDF::JDFJMF jmf = doc.GetJMFRoot();
        jmf.init();
        jmf.SetSenderID(m_strSenderID.empty() ? DEFAULT_SENDER_ID : m_strSenderID);
        if (!m_strDeviceID.empty())
            jmf.SetDeviceID(m_strDeviceID);
        JDF::JDFCommand command = jmf.AppendCommand(JDF::JDFMessage::Type_ReturnQueueEntry);
        command.SetID(m_strUniqueID);
        JDF::JDFReturnQueueEntryParams params = command.AppendReturnQueueEntryParams();
        if (!m_strQueueEntryID.empty())
            params.SetQueueEntryID(m_strQueueEntryID);
        params.SetCompleted(WStrings(m_completed));
        params.SetAborted(WStrings(m_aborted));
        params.SetURL(L"cid:" + m_strJDFContentID);
        // Added before the JDF, because multipart/related takes its first part as the root unless
        // a start parameter names another.
        m_pMultiPart->addBodyPart(
            MakePart(L"vnd.cip4-jmf+xml", m_strJMFContentID, doc.Write2UTF8String()));
        return true;
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(0, L"JDF Exception caught in CJMFMimePackMaker::CreateReturnURLJMF");
        return false;
    }
}

bool CJMFMimePackMaker::CreateSubmissionJDF(const JDF::JDFDoc& jdf)
{
    try
    {
        JDF::MIMEBasicPart* part =
            MakePart(L"vnd.cip4-jdf+xml", m_strJDFContentID, jdf.Write2UTF8String());
        part->setContentDisposition(JDF::MIMEBodyPart::INLINE);
        // Taken from the parsed document; with neither a DescriptiveName nor a queue entry ID the
        // part goes out without a file name.
        const std::wstring name = JDFFileName(jdf.GetJDFRoot().GetDescriptiveName(), m_strQueueEntryID);
        if (!name.empty())
            part->setContentDispParams(L"filename=" + QuotedParameter(name));
        m_pMultiPart->addBodyPart(part);
        return true;
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(0, L"JDF Exception caught in CJMFMimePackMaker::CreateSubmissionJDF");
        return false;
    }
}
