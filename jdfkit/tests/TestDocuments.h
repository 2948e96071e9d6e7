#pragma once

#include "jdf/JDF.h"

#include <gtest/gtest.h>

#include <string>

// Parses text or a fixture file of tests/data, failing the test when it
// does not parse.
inline JDF::JDFDoc ParseText(const JDF::WString& text)
{
    JDF::JDFParser parser;
    EXPECT_TRUE(parser.StringParse(text)) << parser.GetErrorText().GetUTF8String();
    return parser.GetDocument();
}

inline JDF::JDFDoc ParseFixture(const std::string& name)
{
    JDF::JDFParser parser;
    EXPECT_TRUE(parser.Parse(JDF::WString(std::string(TEST_DATA_DIR) + "/" + name)))
        << parser.GetErrorText().GetUTF8String();
    return parser.GetDocument();
}
