#pragma once

// What went wrong in a MIME package decode.
enum ERROR_ENUM
{
    // A part could not be decoded or written whole.
    MIME_DECODER_ERROR = 1000,
    // The parser could not be set up, or the package could not be parsed.
    MIME_PARSER_ERROR = 1001
};

// Told of every failure of the decoder's threads, on the thread that failed.
class IMimeErrorHandler
{
public:
    virtual void OnError(ERROR_ENUM error) = 0;
    virtual ~IMimeErrorHandler() = default;
};
