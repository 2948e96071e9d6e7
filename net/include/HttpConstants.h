/*
 * Plain compile-time texts with no code behind them; being inline, each is one object however many
 * sources include it. They are pointers, so == between two of them compares addresses, not
 * characters.
 */
#pragma once

// The literals of the HTTP wire, shared by every part of the network layer.
// Header names are lower case, except the proxy connection header.
namespace HttpConstants
{
inline constexpr const char* LINE_END = "\r\n";

// HTTP header names ignore letter case, so a received "Content-Type" equals this only after
// folding to lower case.
inline constexpr const char* CONTENT_TYPE = "content-type";
inline constexpr const char* MIME_TYPE = "multipart/related";
inline constexpr const char* JMF_TYPE = "application/vnd.cip4-jmf+xml";
inline constexpr const char* HTML_TYPE = "text/html";
inline constexpr const char* TEXT_TYPE = "text/plain";
inline constexpr const char* CONTENT_LENGTH = "content-length";
inline constexpr const char* TRANSFER_ENCODING = "transfer-encoding";
inline constexpr const char* CHUNKED = "chunked";
inline constexpr const char* CONTENT_ENCODING = "content-encoding";
inline constexpr const char* DEFLATE = "deflate";
inline constexpr const char* CONNECTION = "connection";
inline constexpr const char* PROXY_CONNECTION = "Proxy-Connection";
inline constexpr const char* CONNECTION_CLOSE = "close";
inline constexpr const char* KEEP_ALIVE = "keep-alive";
inline constexpr const char* EXPECT = "expect";
inline constexpr const char* CONTINUE_EXPECTATION = "100-continue";

// Methods are upper case on the wire and case-sensitive, so these match only folded text.
inline constexpr const char* METHOD_GET = "get";
inline constexpr const char* METHOD_POST = "post";

// The trailing space matters: followed by STATUS_OK it gives "HTTP/1.1 200 OK".
inline constexpr const char* STATUS_LINE_START = "HTTP/1.1 ";
inline constexpr const char* RESPONSE_VERSION_PREFIX = "http/";
// Name and value together, without the line end, which must follow.
inline constexpr const char* AGENT_LINE = "User-Agent: ZQL QZ DORUREZIZEZO";

inline constexpr const char* STATUS_CONTINUE = "100 Continue";
inline constexpr const char* STATUS_OK = "200 OK";
inline constexpr const char* STATUS_BAD_REQUEST = "400 Bad Request";
// Peers act on the number; the words after it are free text.
inline constexpr const char* STATUS_DEVICE_NOT_FOUND = "404 Device not found";
inline constexpr const char* STATUS_METHOD_NOT_ALLOWED = "405 Method not allowed";
inline constexpr const char* STATUS_INTERNAL_ERROR = "500 Internal Error";
} // namespace HttpConstants
