#pragma once

#include <cstddef>
#include <string>

// A complete SubmitQueueEntry MIME package (multipart/related: JMF, JDF,
// one content part) as a front end posts it, built once. The JDF's JobID
// ends in a fixed-width number that NextJob rewrites in place, so every
// post is a new job without building the package again.
class CSubmissionPackage
{
public:
    enum EEncoding { BINARY, BASE64 };

    CSubmissionPackage(const std::string& content, EEncoding encoding);

    // The HTTP request head for a body of this package, ending in the empty line.
    std::string RequestHead(const std::string& path) const;
    const std::string& Body() const { return m_body; }
    // Gives the JDF the next JobID.
    void NextJob();
    // Gives the JDF the JobID with this number (the next NextJob follows it).
    void SetJob(unsigned long number);

private:
    std::string m_body;
    size_t m_jobNumberAt = 0;
    unsigned long m_jobNumber = 0;
};

// The package's JDF (with JobID number 0).
std::string SubmissionJdf();

// size bytes that look like a compressed PDF to every layer (no text, no
// long runs), the same for every call with that size.
std::string MakeContent(size_t size);
