#pragma once

// A scratch folder of the test's own with helpers for the files in it.

#include "ScratchFolder.h"

#include <fstream>
#include <sstream>
#include <string>

class ScratchFiles : public CScratchFolder
{
public:
    // The folder with its separator, as a container's directory.
    std::string Directory() const { return Path().string() + "/"; }
    bool Has(const std::string& name) const { return std::filesystem::exists(Directory() + name); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Directory() + name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Directory() + name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
};
