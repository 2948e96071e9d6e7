#pragma once

// Builds the bytes of an XML ticket file from keyed values. Keys are split
// at "/": every component but the last is an inner element, shared by all
// keys under it; the last is a leaf appended for every value, so the
// elements of an array are repeated leaves.

#include <string>
#include <unordered_map>
#include <vector>

class clXMLTICKET_WRITER
{
public:
    clXMLTICKET_WRITER();

    // Each adds one leaf. A key whose last component is empty adds no leaf
    // (its inner elements stay) and gives false with the name of the
    // element it stopped at in illegalAt.
    bool AddInt(const std::string& key, int value, std::string* illegalAt = nullptr);
    bool AddDouble(const std::string& key, double value, std::string* illegalAt = nullptr);
    // Text is escaped here; pass the value as stored.
    bool AddString(const std::string& key, const char* value, size_t size, std::string* illegalAt = nullptr);
    bool AddBinString(const std::string& key, const char* bytes, size_t size, std::string* illegalAt = nullptr);
    bool AddInt64(const std::string& key, long long value, std::string* illegalAt = nullptr);
    bool AddUInt64(const std::string& key, unsigned long long value, std::string* illegalAt = nullptr);

    // The whole file: declaration, root element "ticket", one TAB per level.
    std::string Document() const;

private:
    // Elements live in one array and name each other by index, so that
    // neither writing nor freeing recurses however deep the keys go.
    struct NODE
    {
        std::string name;
        const char* type = nullptr; // a leaf's type attribute
        std::string text;           // a leaf's text, never empty
        std::vector<size_t> children;
        // First child of each name, for finding inner elements.
        std::unordered_map<std::string, size_t> firstByName;
    };

    bool AddLeaf(const std::string& key, const char* type, std::string&& text, std::string* illegalAt);
    size_t AppendChild(size_t parent, std::string name);
    size_t InnerElement(size_t parent, const std::string& name);
    void WriteStartTag(const NODE& node, size_t level, std::string& out) const;

    std::vector<NODE> m_nodes;
};
