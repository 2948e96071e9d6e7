#pragma once

#include "MimeContentDecoderThread.h"
#include "MimeParserThread.h"

#include <cstddef>
#include <memory>

class IMimeErrorHandler;

// The two threads that decode a package, the parser and the part decoder.
// Started once, they decode one package after another; between packages
// they wait in a small process-wide set (Take, GiveBack), so a package
// starts no thread.
class CMimePipeline
{
public:
    // Idle pipelines kept for later packages; more are ended when given back.
    static const size_t IDLE_LIMIT = 8;

    // An idle pipeline of the set, or a new one whose threads are not yet
    // started; either reports to errorHandler.
    static std::unique_ptr<CMimePipeline> Take(IMimeErrorHandler* errorHandler);
    // Keeps a pipeline whose package has ended (EndPackage) for the next
    // package, or ends its threads when it cannot run again or the set is full.
    static void GiveBack(std::unique_ptr<CMimePipeline> pipeline);
    // Ends the threads of every idle pipeline.
    static void EndIdle();
    // Called on a regular tick: when no pipeline came back since the last
    // call, the idle pipelines' rings give their pages back to the system.
    static void GiveBackQuietRings();
    // Bytes of the idle pipelines' rings that are resident: at most one
    // pipeline's rings.
    static size_t IdleRingBytes();

    CMimePipeline();
    ~CMimePipeline();
    CMimePipeline(const CMimePipeline&) = delete;
    CMimePipeline& operator=(const CMimePipeline&) = delete;

    // Starts the threads that do not run yet and waits until they take
    // events; false when one could not be started.
    bool Start();
    // Ends the package in whatever state it is (the input and the running
    // part end with what they have) and waits until both threads are idle.
    void EndPackage();

    CMimeParserThread& Parser() { return *m_parser; }
    CMimeContentDecoderThread& Decoder() { return *m_decoder; }
    // Between packages: the rings' pages go back to the system.
    void GiveBackRingMemory();

private:
    bool IsRunning();
    void Recycle();

    std::unique_ptr<CMimeParserThread> m_parser;
    std::unique_ptr<CMimeContentDecoderThread> m_decoder;
    bool m_started = false;
};
