#pragma once

#include <functional>
#include <string>
#include <string_view>

// Removes the user name and password ("user:password@") from every URL in
// a text (a JMF or JDF, a log line), so that no credential reaches a file
// or a log. A URL is a scheme followed by "://"; its user information is
// what stands before the last "@" of its authority, which ends at "/", "?",
// "#", a quote, an angle bracket or white space.
std::string WithoutUrlUserInfo(const std::string& text);

// WithoutUrlUserInfo for a text handed on in pieces: gives write the same
// text as WithoutUrlUserInfo gives for the whole, in pieces. What could
// belong to a URL that goes on in the next piece is held back until then;
// a run without white space, quotes or angle brackets is held whole.
class CUrlUserInfoFilter
{
public:
    explicit CUrlUserInfoFilter(std::function<bool(std::string_view)> write);

    // False when write refused a piece.
    bool Write(std::string_view piece);
    // Hands on what was held back.
    bool Finish();

private:
    std::function<bool(std::string_view)> m_write;
    std::string m_held;
};
