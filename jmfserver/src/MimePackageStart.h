#pragma once

#include <string>

// The MIME decoder reads a package that starts with its own headers or
// with its first delimiter line. An HTTP client that puts the boundary only
// into the request's content type may send a preamble first: the header
// block to put before such a body, made from that content type, or empty
// when the body brings its own headers or the content type names no
// boundary.
std::string MimeHeadersToPrepend(const std::string& contentType, const std::string& bodyStart);
