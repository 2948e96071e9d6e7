#pragma once

#include "CircularBuffer.h"
#include "MIMEParserOutput.h"
#include "MimeContentDecoderInterface.h"
#include "PlatformMessageableWorkerThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

class CCircularBufferLinkedInputStream;
class IMimeErrorHandler;

// The part decoder: takes each part's raw bytes from the parser thread
// through a ring of its own and, on its own thread, decodes them (base64,
// quoted-printable) or copies them into the part's output. One part is decoded at a time; the
// parser feeds a part only once its decode has started.
class CMimeContentDecoderThread : public platformkit::CMessageableWorkerThread, public CMimeContentDecoderInterface
{
public:
    enum
    {
        EVENT_SETUP_OUTPUT = 103,
        EVENT_DECODE_PART = 104
    };

    explicit CMimeContentDecoderThread(IMimeErrorHandler* errorHandler);
    ~CMimeContentDecoderThread() override;

    // The handler of the package being decoded.
    void SetErrorHandler(IMimeErrorHandler* errorHandler) { m_errorHandler = errorHandler; }
    // With the decode ended: forgets the package (its texts, file names and
    // message; its files stay), ready for the next one.
    void Recycle();
    // Bytes of the part ring that are resident; between packages, its
    // pages can be given back.
    size_t ResidentRingBytes() const { return m_partRing.GetResidentBytes(); }
    void GiveBackRingMemory() { m_partRing.GiveBackMemory(); }

    // Keeps the folder, with "/" appended when missing; true when it exists.
    bool SetFileCacheFolder(const wxString& folder);
    const wxString& GetFileCacheFolder() const { return m_folder; }
    CMIMEParserOutput* GetParserOutput() { return &m_output; }
    // Before the pipeline is set up.
    void SetTextPartLimit(size_t bytes) { m_output.SetTextPartLimit(bytes); }
    // Ends a part decode that waits for bytes.
    void MarkEndOfPartData() { m_partRing.SetEndOfDataSupply(); }

    // Parser side.
    void OnDataAvailable(int partIndex, JDF::MIMEBodyPart* part, const char* bytes, int count) override;
    void EndOfCurrentPart() override;
    JDF::MIMEMessage* GetMimeMessage() override { return m_output.GetMimeMessage(); }

    bool ProcessEvent(int type, void* data) override;
    using platformkit::CMessageableWorkerThread::ProcessEvent;

private:
    // Starts the decode of a part and waits until it takes bytes; false
    // when it could not start (the part's bytes are then dropped).
    bool RunNewDecoder(int partIndex, int encoding);
    void WriteData(const char* bytes, int count);
    void ReleasePendingBuffer();

    // Decoder thread.
    bool RunNewDecoderInternal(int partIndex, int encoding);
    void DecodePart(int encoding, CCircularBufferLinkedInputStream& in, JDF::OutputStream& out);
    void SetInputReady(bool accepted);

    wxString m_folder;
    IMimeErrorHandler* m_errorHandler;
    platformkit::CCircularBuffer m_partRing;
    CMIMEParserOutput m_output;

    std::mutex m_readyMutex;
    std::condition_variable m_readyChanged;
    bool m_inputReady = false;
    bool m_partAccepted = false;
    // Set by the decoder when the running part failed: its bytes are dropped.
    std::atomic<bool> m_partFailed{false};
    // Set by the decoder when a text part went past its limit: no later
    // part is taken.
    bool m_packageRefused = false;

    // Parser thread only.
    int m_currentPart = -1;
    bool m_skip = false;
    platformkit::CBuffer* m_pending = nullptr;
};
