#pragma once

#include "IJMFIntake.h"
#include "jdf/WrittenNodes.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// What one processor was given.
struct SProcessorCall
{
    JMF_Command_Type type;
    std::wstring deviceID;
    std::wstring senderID;
    std::wstring messageID;
    bool gotMimeComponents = false;
    std::wstring jdfText;
    size_t cachedFileCount = 0;
    bool processed = false;
    bool processedAsMime = false;
};

// A processor that records its calls and marks its Response with an
// attribute, so tests see which Response it was given.
class CRecordingProcessor : public IJMFCommandProcessor
{
public:
    CRecordingProcessor(SProcessorCall& call, bool throwInProcess,
                        std::shared_ptr<const JDF::WrittenNodes> writtenChildren = nullptr)
        : m_call(call), m_throwInProcess(throwInProcess), m_writtenChildren(std::move(writtenChildren))
    {
    }

    int AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles, JDF::MIMEMessage*) override
    {
        m_call.gotMimeComponents = true;
        m_call.jdfText = jdfText;
        m_call.cachedFileCount = cachedFiles.size();
        return 0;
    }
    int Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message) override
    {
        m_call.deviceID = deviceID;
        m_call.senderID = senderID;
        m_call.messageID = message.GetID();
        return 1;
    }
    int GetErrorCode() override { return -1; }
    wxString GetErrorComment() override { return wxString(); }
    int Process(JDF::JDFResponse& response, bool isMime) override
    {
        if (m_throwInProcess)
            throw std::runtime_error("processor failed");
        m_call.processed = true;
        m_call.processedAsMime = isMime;
        response.SetAttribute(L"AnsweredBy", std::to_wstring(m_call.type));
        if (m_writtenChildren)
            JDF::AppendWrittenChildren(response, m_writtenChildren);
        return 0;
    }

private:
    SProcessorCall& m_call;
    bool m_throwInProcess;
    std::shared_ptr<const JDF::WrittenNodes> m_writtenChildren;
};

// Gives a recording processor for every type but ReturnQueueEntry and
// unknown types, as the real intake does.
class CRecordingIntake : public IJMFIntake
{
public:
    int ProcessURIHeader(std::string, std::string, std::wstring&) override { return 0; }
    IJMFCommandProcessor* GetJMFCommandProcessor(JMF_Command_Type type) override
    {
        requested.push_back(type);
        if (type == JMF_UNKNOWN_COMMAND || type == JMF_RETURN_QUEUE_ENTRY)
            return nullptr;
        calls.push_back(std::make_unique<SProcessorCall>());
        calls.back()->type = type;
        return new CRecordingProcessor(*calls.back(), throwInProcess, writtenChildren);
    }

    std::vector<JMF_Command_Type> requested;
    std::vector<std::unique_ptr<SProcessorCall>> calls;
    bool throwInProcess = false;
    // Children written ahead that every processor appends to its Response.
    std::shared_ptr<const JDF::WrittenNodes> writtenChildren;
};

// A processor that writes the device it was given into its Response.
class CDeviceMarkingProcessor : public IJMFCommandProcessor
{
public:
    int Init(std::wstring& deviceID, std::wstring&, JDF::JDFMessage&) override
    {
        m_deviceID = deviceID;
        return 1;
    }
    int GetErrorCode() override { return -1; }
    wxString GetErrorComment() override { return wxString(); }
    int Process(JDF::JDFResponse& response, bool) override
    {
        response.SetAttribute(L"AnsweredFor", m_deviceID);
        return 0;
    }

private:
    std::wstring m_deviceID;
};

// Keeps no state: may serve many threads at once.
class CDeviceMarkingIntake : public IJMFIntake
{
public:
    int ProcessURIHeader(std::string, std::string, std::wstring&) override { return 0; }
    IJMFCommandProcessor* GetJMFCommandProcessor(JMF_Command_Type) override { return new CDeviceMarkingProcessor(); }
};
