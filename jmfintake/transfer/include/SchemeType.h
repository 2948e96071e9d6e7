#pragma once

// Transports of the content downloaders and uploaders, by URL scheme.
enum SCHEME_TYPE
{
    SCHEME_NONE = 0,
    SCHEME_FTP = 1,
    SCHEME_FILE = 2,
    SCHEME_HTTP = 3,
    SCHEME_SOAP = 4
};

// Results of a transfer besides the protocol's own error codes; every
// non-zero result is a failure.
enum TRANSFER_RESULT
{
    TRANSFER_OK = 0,
    TRANSFER_SOAP_FAILED = 4,
    TRANSFER_BAD_URL = 6,
    // The local target could not be created, written or completed, or the
    // transfer ended before all announced bytes arrived.
    TRANSFER_TARGET_FAILED = 100,
    // The local file an upload sends could not be opened or read whole.
    TRANSFER_SOURCE_FAILED = 101,
    // The source is larger than a download may be.
    TRANSFER_TOO_LARGE = 102,
    // The process stops: the transfer ended (or never began) and left no file.
    TRANSFER_STOPPED = 103
};
