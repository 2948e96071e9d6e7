#pragma once

// Shared by the step libraries' tests: a working folder of the test's own
// with the agent settings in "configuration.xml", and ticket loading.

#include "ConfigStore.h"

#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"
#include "jdf/JDFParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

constexpr const wchar_t* TEST_AGENT_NAME = L"Test Connector";
constexpr const wchar_t* TEST_AGENT_VERSION = L"3.1.4";

// Enters a fresh folder named after the running test, holding a
// configuration with TEST_AGENT_NAME and TEST_AGENT_VERSION, and opens the
// configuration store on it; leaves both when it goes.
class CStepTestFolder
{
public:
    explicit CStepTestFolder(const std::filesystem::path& parent)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = parent / (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        std::ofstream("configuration.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<ticket>\n\t<Agent>\n"
                                              "\t\t<Name type=\"string\">Test Connector</Name>\n"
                                              "\t\t<Version type=\"string\">3.1.4</Version>\n"
                                              "\t</Agent>\n</ticket>\n";
        ConfigStore::Initialize(L"");
    }

    ~CStepTestFolder()
    {
        ConfigStore::UnInitialize();
        std::filesystem::current_path(m_previous);
    }

    const std::filesystem::path& Path() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

// Parses ticket text; fails the test when it does not parse.
inline JDF::JDFNode ParseTicket(const std::string& text)
{
    JDF::JDFParser parser;
    EXPECT_TRUE(parser.StringParse(text)) << parser.GetErrorText().GetUTF8String();
    return parser.GetDocument().GetJDFRoot();
}

inline std::string ReadFixture(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The fixture's text with every `from` (which must occur) replaced by `to`.
inline std::string Edited(std::string text, const std::string& from, const std::string& to)
{
    EXPECT_NE(text.find(from), std::string::npos) << from;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
