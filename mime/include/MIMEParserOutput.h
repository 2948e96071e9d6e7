#pragma once

#include "jdf/MIME.h"
#include "jdf/Streams.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

class CCacheFileOutputStream;

// Where the parts of one decoded package end: part 0 (the JMF) and part 1
// (the JDF) as their bytes in memory, each at most the text part limit,
// every further part in a new file of the cache folder, named by the
// decoder and never after the part. Written by the part decoder thread;
// read by the caller once the decode has finished.
class CMIMEParserOutput
{
public:
    CMIMEParserOutput();
    virtual ~CMIMEParserOutput();
    CMIMEParserOutput(const CMIMEParserOutput&) = delete;
    CMIMEParserOutput& operator=(const CMIMEParserOutput&) = delete;

    // The folder, ending in "/".
    void SetFileCacheFolder(const wxString& folder);
    // Bytes the JMF or the JDF part may hold (256 MiB unless set).
    void SetTextPartLimit(size_t bytes) { m_textPartLimit = bytes; }

    // Opens the stream of the part with this index: a memory stream for
    // parts 0 and 1, a new cache file (listed at once) for the others.
    // Throws when the file cannot be created; a text part's stream throws
    // once it would pass the limit.
    JDF::OutputStream* GetOutputStreamforMimePart(int partIndex);
    // Writes the open part out whole: the file is flushed and closed, a
    // text becomes the JMF or the JDF. Throws when the file cannot be
    // written; the part stays open then.
    void CloseCurrentOutputStream();
    // Drops the open part after a failure: its cache file is removed and
    // leaves the list; its text stays empty.
    void AbandonCurrentOutputStream();
    // Whether a text part went past the limit.
    bool TextPartTooLarge() const { return m_textPartTooLarge; }

    // The part's bytes as received (after the transfer encoding); false
    // (the argument unchanged) when there are none.
    bool GetJMF(std::string& jmf) const;
    bool GetJDF(std::string& jdf) const;
    // false when no cache file was made.
    bool GetFileNames(std::vector<std::wstring>& fileNames) const;
    JDF::MIMEMessage* GetMimeMessage() { return m_message.get(); }

    // Ready for another package: no open part, no texts, no file names
    // (the files stay), a fresh message and the default text part limit.
    void ReInit();

private:
    void ForgetOpenPart();

    std::wstring m_folder;
    static constexpr size_t DEFAULT_TEXT_PART_LIMIT = size_t(256) << 20;
    size_t m_textPartLimit = DEFAULT_TEXT_PART_LIMIT;
    bool m_textPartTooLarge = false;
    std::string m_jmf;
    std::string m_jdf;
    std::vector<std::wstring> m_fileNames;
    int m_partIndex = 0;
    // The open part: its stream, and under it the text or the file.
    std::unique_ptr<JDF::OutputStream> m_stream;
    std::string* m_text = nullptr;
    std::unique_ptr<CCacheFileOutputStream> m_file;
    std::unique_ptr<JDF::MIMEMessage> m_message;
};
