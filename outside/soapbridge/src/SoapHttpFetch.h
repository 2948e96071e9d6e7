#pragma once

#include <functional>
#include <string>

// A minimal blocking HTTP/1.0 GET that streams the answer's body into a file.

enum SOAP_FETCH_RESULT
{
    SOAP_FETCH_OK = 0,
    SOAP_FETCH_BAD_URL = 1,
    SOAP_FETCH_CONNECT_FAILED = 2,
    SOAP_FETCH_BAD_ANSWER = 3,
    SOAP_FETCH_FILE_FAILED = 5
};

struct SSoapEndpoint
{
    std::string m_host;
    std::string m_port = "80";
};

// Reads host and port from "scheme://[user@]host[:port]/...".
bool ParseSoapEndpoint(const std::string& url, SSoapEndpoint& endpoint);

// GETs path from the endpoint into target, which appears only once the
// whole body arrived. progress receives 0 to 100.
int FetchToFile(const SSoapEndpoint& endpoint, const std::string& path, const std::string& target,
                const std::function<void(int)>& progress);
