#pragma once

#include "DefaultJMFCommandProcessor.h"

// Answers SubmissionMethods: File, HttpGet and MIME, Packaging "MIME" and
// the URL schemes "file ftp http", whatever the query holds.
class CSubmissionMethodsProcessor : public CRequestProcessor
{
public:
    // 0; 1 after an exception of the JDF library.
    int Process(JDF::JDFResponse& response, bool isMime) override;
};

// Answers KnownMessages with every message type the connector handles and
// the families it takes it in: the commands when ListCommands, the types
// that are queries when ListQueries (both when not said otherwise).
class CKnownMessagesProcessor : public CRequestProcessor
{
public:
    // 0; 1 after an exception.
    int Process(JDF::JDFResponse& response, bool isMime) override;
};
