#pragma once

#include <string>

// Removes the user name and password ("user:password@") from every URL in
// a text (a JMF or JDF, a log line), so that no credential reaches a file
// or a log. A URL is a scheme followed by "://"; its user information is
// what stands before the last "@" of its authority, which ends at "/", "?",
// "#", a quote, an angle bracket or white space.
std::string WithoutUrlUserInfo(const std::string& text);
