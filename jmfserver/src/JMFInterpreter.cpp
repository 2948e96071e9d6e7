/*
 * Parses a received JMF document, has its messages answered one by one by the command processor
 * for their type, and writes the answers out as one response document. The public entry points
 * differ in the form of their input and output; they all run through InterpretCaught, which turns
 * an exception into false, to Interpret. An SAnswering carries the MIME parts of the request, or
 * the reason for refusing it, down to AnswerMessage. Once the response is written, it and the
 * received text may also be recorded as log files.
 */
#include "JMFInterpreter.h"

#include "ConfigStore.h"
#include "ConnectorDevice.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "StringUtils.h"
#include "SpooledNodes.h"
#include "SpooledText.h"
#include "UrlUserInfo.h"
#include "jdf/JDFParser.h"
#include "jdf/WrittenNodes.h"

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

namespace
{
// A device ID with this value counts as none given, just like an empty one.
const wchar_t* const NO_DEVICE = L"NoDevice";
} // namespace

CJMFInterpreter::CJMFInterpreter(IJMFIntake* intake) : m_intake(intake), m_logger(Logger::Initialise())
{
}

bool CJMFInterpreter::InterpretJMFMessage(std::wstring& deviceID, JDF::WString& jmfText, std::wstring& responseText,
                                          bool isMime, JDF::WString jdfText, std::vector<std::wstring>* cachedFiles,
                                          JDF::MIMEMessage* mimeMessage)
{
    SAnswering answering{isMime, jdfText, cachedFiles, mimeMessage, std::wstring()};
    // The text goes on as UTF-8, and the false makes Interpret read it with StringParse; the byte
    // versions pass true, so that BytesParse goes by the encoding of the document itself.
    return InterpretToText(deviceID, jmfText.GetUTF8String(), false, responseText, answering);
}

bool CJMFInterpreter::InterpretJMFBytes(std::wstring& deviceID, const std::string& jmfBytes,
                                        std::wstring& responseText, bool isMime, JDF::WString jdfText,
                                        std::vector<std::wstring>* cachedFiles, JDF::MIMEMessage* mimeMessage)
{
    SAnswering answering{isMime, jdfText, cachedFiles, mimeMessage, std::wstring()};
    return InterpretToText(deviceID, jmfBytes, true, responseText, answering);
}

bool CJMFInterpreter::InterpretJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, CSpooledText& answer,
                                        bool isMime, JDF::WString jdfText, std::vector<std::wstring>* cachedFiles,
                                        JDF::MIMEMessage* mimeMessage)
{
    SAnswering answering{isMime, jdfText, cachedFiles, mimeMessage, std::wstring()};
    return InterpretCaught(deviceID, jmfBytes, true, answer, answering);
}

bool CJMFInterpreter::RefuseJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, std::wstring& responseText,
                                     const std::wstring& reason)
{
    SAnswering answering;
    // The document is still parsed, so that each message in it gets a Response of its own with
    // this reason. The reason must not be empty: AnswerMessage takes an empty one as no refusal
    // and would process the messages.
    answering.m_refusal = reason;
    return InterpretToText(deviceID, jmfBytes, true, responseText, answering);
}

bool CJMFInterpreter::RefuseJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, CSpooledText& answer,
                                     const std::wstring& reason)
{
    SAnswering answering;
    answering.m_refusal = reason;
    return InterpretCaught(deviceID, jmfBytes, true, answer, answering);
}

bool CJMFInterpreter::InterpretToText(std::wstring& deviceID, const std::string& jmf, bool inOwnEncoding,
                                      std::wstring& responseText, SAnswering& answering)
{
    CSpooledText answer;
    if (!InterpretCaught(deviceID, jmf, inOwnEncoding, answer, answering))
        return false;
    // Reached only on success; after a failure the caller's responseText is as it was.
    responseText = JDF::WString(answer.ToString());
    return true;
}

// Callers must go by the result and not by the answer, which can hold text after an exception.
bool CJMFInterpreter::InterpretCaught(std::wstring& deviceID, const std::string& jmf, bool inOwnEncoding,
                                      CSpooledText& answer, SAnswering& answering)
{
    m_logger->Log(5, L"Inside CJMFInterpreter::InterpretJMFMessage()");
    try
    {
        return Interpret(deviceID, jmf, inOwnEncoding, answer, answering);
    }
    catch (const std::exception& error)
    {
        m_logger->Log(0, L"Exception caught in CJMFInterpreter::InterpretJMFMessage(): %s", error.what());
    }
    catch (...)
    {
        m_logger->Log(0, L"Exception caught in CJMFInterpreter::InterpretJMFMessage()");
    }
    return false;
}

bool CJMFInterpreter::Interpret(std::wstring& deviceID, const std::string& jmf, bool inOwnEncoding,
                                CSpooledText& written, SAnswering& answering)
{
    JDF::JDFParser parser;
    if (!(inOwnEncoding ? parser.BytesParse(jmf) : parser.StringParse(jmf)))
        return false;
    // The local name leaves out a namespace prefix, so a prefixed root element is accepted too.
    // Any other root ends here, before it is used as JMF.
    if (parser.GetDocument().GetRoot().GetLocalName() != L"JMF")
        return false;
    const JDF::JDFJMF received = parser.GetDocument().GetJMFRoot();

    JDF::JDFDoc responseDoc(JDF::JDFDoc::DocType_JMF);
    JDF::JDFJMF response = responseDoc.GetJMFRoot();
    response.init();

    std::wstring senderID = received.GetSenderID();
    // A device the caller already knows wins over the one in the message. With "NoDevice" from the
    // caller, a message naming "Press1" sets deviceID to "Press1", and a message naming none sets
    // it to CONNECTOR_DEVICE_ID. The caller gets the choice back through the reference.
    if (deviceID.empty() || deviceID == NO_DEVICE)
    {
        const JDF::WString namedDevice = received.GetDeviceID();
        deviceID = namedDevice.empty() ? CONNECTOR_DEVICE_ID : namedDevice;
    }

    response.SetSenderID(ConfigStore::GetAgentSenderID());
    const JDF::WString version = received.GetVersion();
    if (!version.empty())
        response.SetVersion(version);

    // Each Response is written aside once answered and taken out of the
    // document: the answers of many messages are never held together, and
    // take one file aside at most.
    const std::vector<JDF::JDFMessage> messages = received.GetMessageVector();
    // Attached to the response while still empty; the loop below fills it, and the final write
    // takes the answers from there.
    auto answered = std::make_shared<CSpooledNodes>();
    if (!messages.empty())
        JDF::AppendWrittenChildren(response, answered);
    const auto writeAside = [&answered](std::string_view piece) { return answered->m_text.Append(piece); };
    // A copy, because the vector is const and AnswerMessage takes a reference it may change.
    for (JDF::JDFMessage message : messages)
    {
        JDF::JDFResponse answer = response.AppendResponse(message.GetType());
        AnswerMessage(deviceID, senderID, message, answer, answering);
        // The answer must be complete by now: its text is fixed here, and a later change to it
        // would not reach the client.
        if (!JDF::WriteOut(answer, writeAside))
            return FailedToWrite(written);
    }

    // Written in pieces: a long answer is never held whole.
    written.Clear();
    if (!JDF::Write2UTF8(responseDoc, [&written](std::string_view piece) { return written.Append(piece); }))
        return FailedToWrite(written);
    // The level is asked first, because ToString builds the whole answer in memory just for this
    // line. A spooled answer is logged by its size alone.
    if (m_logger->IsEnabled(5))
        m_logger->Log(5, L"Response::->%s",
                      written.IsSpooled() ? "(" + std::to_string(written.Size()) + " bytes)" : written.ToString());
    RecordJMFFiles(jmf, written);

    m_logger->Log(5, L"Exiting CJMFInterpreter::InterpretJMFMessage()");
    return true;
}

void CJMFInterpreter::AnswerMessage(std::wstring& deviceID, std::wstring& senderID,
                                    JDF::JDFMessage& message, JDF::JDFResponse& answer, SAnswering& answering)
{
    answer.SetQuery(message);
    // Set before anything else, so a message whose handling sets no other code is answered with 0.
    answer.SetReturnCode(0);
    // Decided before a processor is even fetched, so a refused message has no effect beyond its
    // answer.
    if (!answering.m_refusal.empty())
    {
        AnswerRefusal(answer, JMF_RC_GENERAL_ERROR, answering.m_refusal);
        return;
    }

    const JMF_Command_Type type = GetJMFCommandType(message.GetType());
    // The processor is owned here and serves this one message.
    std::unique_ptr<IJMFCommandProcessor> processor(m_intake->GetJMFCommandProcessor(type));
    if (!processor)
    {
        m_logger->Log(5, L"No Command processor for JMF_Command_Type enum value = %d", type);
        return;
    }
    // Init comes first, then the parts of the package, then Process, which works on what the two
    // calls before it supplied.
    processor->Init(deviceID, senderID, message);
    if (answering.m_bMime)
    {
        // Stands in when the caller passed no list, since AddMimeComponents takes the files by
        // reference and not as a pointer.
        std::vector<std::wstring> noFiles;
        processor->AddMimeComponents(answering.m_jdfText,
                                     answering.m_pCachedFiles ? *answering.m_pCachedFiles : noFiles,
                                     answering.m_pMimeMessage);
    }
    processor->Process(answer, answering.m_bMime);
}

bool CJMFInterpreter::FailedToWrite(CSpooledText& written)
{
    m_logger->Log(0, L"CJMFInterpreter::InterpretJMFMessage(): the response could not be written");
    // Drops what was already written, so that half a response is not left for the client.
    written.Clear();
    return false;
}

void CJMFInterpreter::RecordJMFFiles(const std::string& jmf, const CSpooledText& answer)
{
    const int loggingLevel = ConfigStore::LoggingJMFRequired();
    if (loggingLevel == 0)
        return;

    const std::wstring responseFolder = ConfigStore::GetJMFResponsePath();
    const std::wstring receivedFolder = ConfigStore::GetJMFReceivedPath();

    // Set by the two name lookups below: the lowest logging level at which that file is wanted. At
    // level 1 a submitted queue entry is recorded on both sides (1 for the command, 0 for the
    // response), while a KnownDevices query and its response, both 2, are left out.
    int neededLevel = 0;
    // The response goes into its file piece by piece, never held whole.
    const JDF::WString responseName = GetResponseFilePath(answer, neededLevel);
    if (neededLevel <= loggingLevel)
        m_logger->RecordFile(1, responseFolder, responseName,
                             [&answer](const std::function<bool(std::string_view)>& write) {
                                 CUrlUserInfoFilter filter(write);
                                 // Finish runs only after all pieces went through; a failed read
                                 // makes the whole callback return false.
                                 return answer.ReadPieces(
                                            [&filter](std::string_view piece) { return filter.Write(piece); }) &&
                                        filter.Finish();
                             });

    const JDF::WString receivedName = GetReeivedFilePath(jmf, neededLevel);
    if (neededLevel <= loggingLevel)
        m_logger->RecordFile(1, receivedFolder, receivedName, WithoutUrlUserInfo(jmf));
}
