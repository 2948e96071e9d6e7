// Parse, walk and write a 1 MB JDF and a 3.5 KB JMF through the document
// layer and through pugixml alone, on the same bytes; both write UTF-8 text
// as it goes on the wire.
//
// Run: build/bin/jdfkit_bench
#include "jdf/JDF.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>
#include <sstream>
#include <string>

namespace
{

// About 1 MB: a product with many printing nodes, each with its pools.
std::string MakeJDF()
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"root\" Type=\"Product\" JobID=\"J\" Status=\"Waiting\" Version=\"1.3\">\n";
    // The size is checked before each node, so the text passes 1 MB by no more than the last node
    // and the closing tag.
    for (int i = 0; out.tellp() < 1024 * 1024; ++i)
    {
        // The counter goes into each ID and each rRef, so a link finds the resource of its own
        // node: node 7 has rl7 and m7, and its links name just these. The two escaped bytes are
        // one UTF-8 letter, which makes both sides handle text beyond ASCII. The blank after them
        // ends the hex escape; a hex digit there would be read as part of it.
        out << " <JDF ID=\"n" << i << "\" Type=\"DigitalPrinting\" JobPartID=\"part" << i
            << "\" DescriptiveName=\"Caf\xc3\xa9 print " << i << "\" Status=\"Waiting\">\n"
            << "  <ResourcePool>\n"
            << "   <RunList ID=\"rl" << i << "\" Class=\"Parameter\" Status=\"Available\" NPage=\"4\">\n"
            << "    <LayoutElement><FileSpec URL=\"file:///content/job" << i << ".pdf\" MimeType=\"application/pdf\"/></LayoutElement>\n"
            << "   </RunList>\n"
            << "   <Media ID=\"m" << i << "\" Class=\"Consumable\" Status=\"Available\" Dimension=\"595 842\" MediaType=\"Paper\"/>\n"
            << "  </ResourcePool>\n"
            << "  <ResourceLinkPool>\n"
            << "   <MediaLink rRef=\"m" << i << "\" Usage=\"Input\"/>\n"
            << "   <RunListLink rRef=\"rl" << i << "\" Usage=\"Input\" ProcessUsage=\"Document\"/>\n"
            << "  </ResourceLinkPool>\n"
            << " </JDF>\n";
    }
    out << "</JDF>\n";
    return out.str();
}

// About 3.5 KB: a few queries and a submission.
std::string MakeJMF()
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"Front end\" TimeStamp=\"2026-12-14T09:30:00+01:00\" Version=\"1.3\">\n";
    // Stops after the round that reaches 3,584 bytes; each round adds one command and one query.
    for (int i = 0; out.tellp() < 3 * 1024 + 512; ++i)
    {
        out << " <Command ID=\"c" << i << "\" Type=\"SubmitQueueEntry\">\n"
            << "  <QueueSubmissionParams URL=\"http://host/jobs/" << i << ".jdf\" ReturnJMF=\"http://host/jmf\" Hold=\"false\"/>\n"
            << "  <QueueFilter MaxEntries=\"10\"/>\n"
            << " </Command>\n"
            << " <Query ID=\"q" << i << "\" Type=\"QueueStatus\"><QueueFilter MaxEntries=\"5\"/></Query>\n";
    }
    out << "</JMF>\n";
    return out.str();
}

// Built on the first call and kept until the process ends. BENCHMARK_CAPTURE puts this call into
// the benchmark's own function, so it runs before the timed loop, and later runs get the same
// bytes.
const std::string& JDFBytes()
{
    static const std::string bytes = MakeJDF();
    return bytes;
}

const std::string& JMFBytes()
{
    static const std::string bytes = MakeJMF();
    return bytes;
}

// The walk: every element, its ID and Type.
size_t WalkLayer(const JDF::KElement& element)
{
    // The sum depends on both attributes, so the reads can't be dropped as unused; the 1 counts an
    // element that has neither.
    size_t seen = element.GetAttribute(L"ID").size() + element.GetAttribute(L"Type").size() + 1;
    for (JDF::KElement child = element.GetFirstChildElement(); !child.isNull(); child = child.GetNextSiblingElement())
        seen += WalkLayer(child);
    return seen;
}

// pugixml hands over its output in pieces, so each one is appended to those before.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

size_t WalkPugi(pugi::xml_node node)
{
    // pugixml gives an empty string, not null, for an attribute that is missing, so strlen may be
    // called on it.
    size_t seen = std::strlen(node.attribute("ID").value()) + std::strlen(node.attribute("Type").value()) + 1;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        // The children here can also be text or comments, which the walk of the document layer
        // doesn't visit either.
        if (child.type() == pugi::node_element)
            seen += WalkPugi(child);
    }
    return seen;
}

// walk: visit every element; write: write the document back to UTF-8 text.
void Layer(benchmark::State& state, const std::string& bytes, bool walk, bool write)
{
    for (auto _ : state)
    {
        // A new parser in each round, so that every round pays for a whole parse and nothing is
        // carried over.
        JDF::JDFParser parser;
        if (!parser.StringParse(bytes))
            state.SkipWithError("parse failed");
        JDF::JDFDoc doc = parser.GetDocument();
        if (walk)
            benchmark::DoNotOptimize(WalkLayer(doc.GetRoot()));
        if (write)
            benchmark::DoNotOptimize(doc.Write2UTF8String());
    }
    // Counts the input once a round, whether or not it is walked and written too, so the rates of
    // Layer and Pugi on one document can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Pugi(benchmark::State& state, const std::string& bytes, bool walk, bool write)
{
    for (auto _ : state)
    {
        pugi::xml_document doc;
        // load_buffer works on a copy, so the shared bytes stay intact for the next round.
        // Comments are asked for because parse_default drops them.
        if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8))
            state.SkipWithError("parse failed");
        if (walk)
            benchmark::DoNotOptimize(WalkPugi(doc.document_element()));
        if (!write)
            continue;
        StringWriter out;
        // The XML declaration isn't kept by parse_default; save writes one of its own.
        doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
        benchmark::DoNotOptimize(out.text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Finding nodes and resources: what the utilities do on every ticket.
void LayerSearch(benchmark::State& state)
{
    JDF::JDFParser parser;
    // Parsed once before the loop, so that only the search is timed.
    parser.StringParse(JDFBytes());
    const JDF::JDFNode root = parser.GetDocument().GetJDFRoot();
    for (auto _ : state)
    {
        // back() needs at least one node found; the text made above gives every child node this
        // type. Taking the last one also makes the result depend on the whole search.
        const JDF::vJDFNode nodes = root.GetvJDFNode(L"DigitalPrinting", JDF::JDFNode::Activation_Active);
        benchmark::DoNotOptimize(nodes.back().GetMatchingResource(L"RunList", JDF::JDFNode::ProcessUsage_Any));
    }
}

} // namespace

// The two flags are walk and write. Each Layer line has a Pugi line with the same bytes and flags,
// and only such pairs should be compared.
BENCHMARK_CAPTURE(Layer, JDF1MB_ParseWrite, JDFBytes(), false, true);
BENCHMARK_CAPTURE(Pugi, JDF1MB_ParseWrite, JDFBytes(), false, true);
BENCHMARK_CAPTURE(Layer, JMF3_5KB_ParseWrite, JMFBytes(), false, true);
BENCHMARK_CAPTURE(Pugi, JMF3_5KB_ParseWrite, JMFBytes(), false, true);
BENCHMARK_CAPTURE(Layer, JDF1MB_ParseWalkWrite, JDFBytes(), true, true);
BENCHMARK_CAPTURE(Pugi, JDF1MB_ParseWalkWrite, JDFBytes(), true, true);
BENCHMARK_CAPTURE(Layer, JMF3_5KB_ParseWalkWrite, JMFBytes(), true, true);
BENCHMARK_CAPTURE(Pugi, JMF3_5KB_ParseWalkWrite, JMFBytes(), true, true);
// Without the write; the difference from ParseWalkWrite on the same document is the cost of
// writing.
BENCHMARK_CAPTURE(Layer, JDF1MB_ParseWalk, JDFBytes(), true, false);
BENCHMARK_CAPTURE(Pugi, JDF1MB_ParseWalk, JDFBytes(), true, false);
BENCHMARK(LayerSearch);

BENCHMARK_MAIN();
