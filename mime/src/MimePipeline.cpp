#include "MimePipeline.h"

#include "Logger.h"

#include <wx/module.h>

#include <mutex>
#include <vector>

namespace
{
// The idle pipelines of the process.
class CIdlePipelines
{
public:
    std::unique_ptr<CMimePipeline> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_idle.empty())
            return nullptr;
        std::unique_ptr<CMimePipeline> pipeline = std::move(m_idle.back());
        m_idle.pop_back();
        return pipeline;
    }

    // The pipeline back when the set is full. Only the pipeline taken next
    // (the last one kept) keeps its rings' memory; the others give theirs
    // back.
    std::unique_ptr<CMimePipeline> Keep(std::unique_ptr<CMimePipeline> pipeline)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_idle.size() >= CMimePipeline::IDLE_LIMIT)
            return pipeline;
        if (!m_idle.empty())
            m_idle.back()->GiveBackRingMemory();
        m_idle.push_back(std::move(pipeline));
        m_keptSinceTick = true;
        return nullptr;
    }

    // Once no pipeline came back since the last call, the rings of the
    // idle ones give their pages back; while packages keep ending, the
    // pipeline taken next stays warm.
    void GiveBackQuietRings()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_keptSinceTick)
        {
            m_keptSinceTick = false;
            return;
        }
        for (const std::unique_ptr<CMimePipeline>& pipeline : m_idle)
            pipeline->GiveBackRingMemory();
    }

    size_t ResidentRingBytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t bytes = 0;
        for (const std::unique_ptr<CMimePipeline>& pipeline : m_idle)
            bytes += pipeline->Parser().ResidentRingBytes() + pipeline->Decoder().ResidentRingBytes();
        return bytes;
    }

    void EndAll()
    {
        std::vector<std::unique_ptr<CMimePipeline>> ending;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ending.swap(m_idle);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CMimePipeline>> m_idle;
    bool m_keptSinceTick = false;
};

// Never destroyed: a program that ends without shutting the toolkit down
// leaves its idle threads waiting, since ending them while the process
// exits would run after the toolkit's thread support is gone.
CIdlePipelines& IdlePipelines()
{
    static CIdlePipelines* const idle = new CIdlePipelines;
    return *idle;
}

// Ends the idle threads when the toolkit shuts down, before its thread
// support goes (which would wait for ever on a thread that waits for events).
class CMimePipelineModule : public wxModule
{
public:
    CMimePipelineModule() { AddDependency("wxThreadModule"); }
    bool OnInit() override { return true; }
    void OnExit() override { IdlePipelines().EndAll(); }

private:
    wxDECLARE_DYNAMIC_CLASS(CMimePipelineModule);
};
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CMimePipelineModule, wxModule);

std::unique_ptr<CMimePipeline> CMimePipeline::Take(IMimeErrorHandler* errorHandler)
{
    std::unique_ptr<CMimePipeline> pipeline = IdlePipelines().Take();
    if (!pipeline)
        pipeline = std::make_unique<CMimePipeline>();
    pipeline->m_parser->SetErrorHandler(errorHandler);
    pipeline->m_decoder->SetErrorHandler(errorHandler);
    return pipeline;
}

void CMimePipeline::GiveBack(std::unique_ptr<CMimePipeline> pipeline)
{
    if (!pipeline || !pipeline->IsRunning())
        return;
    // Nothing of this package stays in memory while the pipeline waits.
    pipeline->Recycle();
    IdlePipelines().Keep(std::move(pipeline));
}

void CMimePipeline::EndIdle()
{
    IdlePipelines().EndAll();
}

void CMimePipeline::GiveBackQuietRings()
{
    IdlePipelines().GiveBackQuietRings();
}

size_t CMimePipeline::IdleRingBytes()
{
    return IdlePipelines().ResidentRingBytes();
}

CMimePipeline::CMimePipeline()
    : m_parser(std::make_unique<CMimeParserThread>(nullptr)), m_decoder(std::make_unique<CMimeContentDecoderThread>(nullptr))
{
}

CMimePipeline::~CMimePipeline()
{
    if (m_started)
    {
        EndPackage();
        m_parser->ShutDown();
        m_decoder->ShutDown();
    }
    // The parser's hooks point into the decoder's output: the parser goes first.
    m_parser.reset();
    m_decoder.reset();
}

bool CMimePipeline::Start()
{
    if (m_started)
        return IsRunning();
    for (platformkit::CMessageableWorkerThread* thread :
         {static_cast<platformkit::CMessageableWorkerThread*>(m_parser.get()),
          static_cast<platformkit::CMessageableWorkerThread*>(m_decoder.get())})
    {
        if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR)
        {
            Logger::Initialise()->Log(0, L"A thread of the MIME decoder could not be started");
            return false;
        }
        m_started = true;
    }
    return m_parser->WaitForBootUp() && m_decoder->WaitForBootUp();
}

void CMimePipeline::EndPackage()
{
    if (!m_started)
        return;
    m_parser->MarkEndOfInput();
    m_decoder->MarkEndOfPartData();
    m_parser->WaitTillCurrentEventIsProcessed();
    m_decoder->WaitTillCurrentEventIsProcessed();
}

bool CMimePipeline::IsRunning()
{
    return m_started && m_parser->IsRunning() && m_decoder->IsRunning() && m_parser->IsBooted() &&
           m_decoder->IsBooted();
}

void CMimePipeline::GiveBackRingMemory()
{
    m_parser->GiveBackRingMemory();
    m_decoder->GiveBackRingMemory();
}

void CMimePipeline::Recycle()
{
    m_parser->Recycle();
    m_decoder->Recycle();
    m_parser->SetErrorHandler(nullptr);
    m_decoder->SetErrorHandler(nullptr);
}
