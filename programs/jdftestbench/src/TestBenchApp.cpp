/*
 * Reads the command line, opens the main window and decides how the process ends. The base class's
 * OnInit parses the arguments through the two command line overrides, so m_bTestCommands is
 * settled before OnInit here reads it.
 */
#include "TestBenchApp.h"

#include "MenuScript.h"
#include "TestBenchFrame.h"

#include "ConnectorServer.h"

#include <wx/cmdline.h>

#include <clocale>
#include <cstdio>

#include <unistd.h>

namespace
{
const char* const TEST_COMMANDS = "test-commands";
}

// Defined here, where CMenuScript is a complete type, as the unique_ptr member needs for deleting
// it.
MyApp::MyApp() = default;
MyApp::~MyApp() = default;

bool MyApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    // The connector's text conversions expect UTF-8, as under jdfsvc.
    std::setlocale(LC_ALL, "C.UTF-8");
    m_pFrame = new MyFrame("VUV IVIR_OREVIDODU");
    SetTopWindow(m_pFrame);
    m_pFrame->Show(true);
    if (m_bTestCommands)
        m_pMenuScript = std::make_unique<CMenuScript>(m_pFrame);
    return true;
}

int MyApp::OnRun()
{
    const int status = wxApp::OnRun();
    if (CDORUrezizezoServer::GetDORUrezizezoSrvrInstance())
    {
        // _exit does not flush the stdio buffers, so pending output is written out first.
        fflush(nullptr);
        _exit(status);
    }
    return status;
}

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    parser.AddSwitch("", TEST_COMMANDS, "for tests: read menu commands from standard input");
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_bTestCommands = parser.Found(TEST_COMMANDS);
    return wxApp::OnCmdLineParsed(parser);
}
