#include "JMFInterpreter.h"

#include "ConfigStore.h"
#include "ConnectorDevice.h"
#include "JMFErrorAnswer.h"
#include "Logger.h"
#include "StringUtils.h"
#include "UrlUserInfo.h"
#include "jdf/JDFParser.h"

#include <exception>
#include <memory>

namespace
{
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
    return InterpretCaught(deviceID, jmfText.GetUTF8String(), false, responseText, answering);
}

bool CJMFInterpreter::InterpretJMFBytes(std::wstring& deviceID, const std::string& jmfBytes,
                                        std::wstring& responseText, bool isMime, JDF::WString jdfText,
                                        std::vector<std::wstring>* cachedFiles, JDF::MIMEMessage* mimeMessage)
{
    SAnswering answering{isMime, jdfText, cachedFiles, mimeMessage, std::wstring()};
    return InterpretCaught(deviceID, jmfBytes, true, responseText, answering);
}

bool CJMFInterpreter::RefuseJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, std::wstring& responseText,
                                     const std::wstring& reason)
{
    SAnswering answering;
    answering.m_refusal = reason;
    return InterpretCaught(deviceID, jmfBytes, true, responseText, answering);
}

bool CJMFInterpreter::InterpretCaught(std::wstring& deviceID, const std::string& jmf, bool inOwnEncoding,
                                      std::wstring& responseText, SAnswering& answering)
{
    m_logger->Log(5, L"Inside CJMFInterpreter::InterpretJMFMessage()");
    try
    {
        return Interpret(deviceID, jmf, inOwnEncoding, responseText, answering);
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
                                std::wstring& responseText, SAnswering& answering)
{
    JDF::JDFParser parser;
    if (!(inOwnEncoding ? parser.BytesParse(jmf) : parser.StringParse(jmf)))
        return false;
    if (parser.GetDocument().GetRoot().GetLocalName() != L"JMF")
        return false;
    const JDF::JDFJMF received = parser.GetDocument().GetJMFRoot();

    JDF::JDFDoc responseDoc(JDF::JDFDoc::DocType_JMF);
    JDF::JDFJMF response = responseDoc.GetJMFRoot();
    response.init();

    std::wstring senderID = received.GetSenderID();
    if (deviceID.empty() || deviceID == NO_DEVICE)
    {
        const JDF::WString namedDevice = received.GetDeviceID();
        deviceID = namedDevice.empty() ? CONNECTOR_DEVICE_ID : namedDevice;
    }

    response.SetSenderID(ConfigStore::GetAgentSenderID());
    const JDF::WString version = received.GetVersion();
    if (!version.empty())
        response.SetVersion(version);

    std::vector<std::wstring> noFiles;
    for (JDF::JDFMessage message : received.GetMessageVector())
    {
        JDF::JDFResponse answer = response.AppendResponse(message.GetType());
        answer.SetQuery(message);
        answer.SetReturnCode(0);
        if (!answering.m_refusal.empty())
        {
            AnswerRefusal(answer, JMF_RC_GENERAL_ERROR, answering.m_refusal);
            continue;
        }

        const JMF_Command_Type type = GetJMFCommandType(message.GetType());
        std::unique_ptr<IJMFCommandProcessor> processor(m_intake->GetJMFCommandProcessor(type));
        if (!processor)
        {
            m_logger->Log(5, L"No Command processor for JMF_Command_Type enum value = %d", type);
            continue;
        }
        processor->Init(deviceID, senderID, message);
        if (answering.m_bMime)
            processor->AddMimeComponents(answering.m_jdfText,
                                         answering.m_pCachedFiles ? *answering.m_pCachedFiles : noFiles,
                                         answering.m_pMimeMessage);
        processor->Process(answer, answering.m_bMime);
    }

    const JDF::WString answerText = responseDoc.Write2String();
    m_logger->Log(5, L"Response::->%s", answerText);
    RecordJMFFiles(jmf, answerText);
    responseText = answerText;

    m_logger->Log(5, L"Exiting CJMFInterpreter::InterpretJMFMessage()");
    return true;
}

void CJMFInterpreter::RecordJMFFiles(const std::string& jmf, const std::wstring& responseText)
{
    const int loggingLevel = ConfigStore::LoggingJMFRequired();
    if (loggingLevel == 0)
        return;

    const std::wstring responseFolder = ConfigStore::GetJMFResponsePath();
    const std::wstring receivedFolder = ConfigStore::GetJMFReceivedPath();

    int neededLevel = 0;
    const JDF::WString responseName = GetResponseFilePath(responseText, neededLevel);
    if (neededLevel <= loggingLevel)
        m_logger->RecordFile(1, responseFolder, responseName,
                             WithoutUrlUserInfo(StringUtils::UTF8FromUni(responseText)));

    const JDF::WString receivedName = GetReeivedFilePath(jmf, neededLevel);
    if (neededLevel <= loggingLevel)
        m_logger->RecordFile(1, receivedFolder, receivedName, WithoutUrlUserInfo(jmf));
}
