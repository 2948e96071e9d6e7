/*
 * Builds the main window around one connector server, which the constructor creates, initialises
 * and starts. The menu handlers and UpdateMenu share m_pServer and m_bRunning: shutting down
 * clears both, which greys out the shutdown item and makes a repeated command return early.
 */
#include "TestBenchFrame.h"

#include "ConnectorServer.h"

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

MyFrame::MyFrame(const wxString& title) : wxFrame(nullptr, wxID_ANY, title)
{
    CreateMenus();
    CreateStatusBar();

    m_pServer = CreateJDFConnetorServer();
    // A failed initialisation makes the start refuse.
    m_pServer->InitDORUrezizezo(JDFC_CONFIG_DEFAULT, std::wstring());
    m_bRunning = m_pServer->StartDORUrezizezo();
}

void MyFrame::CreateMenus()
{
    // The menus are not deleted here: each passes to the menu bar when appended, and the bar
    // passes to the frame in SetMenuBar.
    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(ID_RUN_JMF_SERVER, "Run JMF Server", "Starts the JMF Server");
    fileMenu->Append(ID_SHUTDOWN_JMF_SERVER, "Shutdown JMF Server", "Shuts down the JMF Server");
    // The text after the tab is the keyboard shortcut, and the & marks the letter that picks the
    // item in the open menu.
    fileMenu->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this test framework");

    // The ticket commands have no handler.
    wxMenu* actionMenu = new wxMenu;
    actionMenu->Append(ID_CLOSE_TICKET, "Close Ticket", "Close Ticket");
    actionMenu->Append(ID_DELETE_TICKETS, "Delete Tickets", "Delete Tickets");

    wxMenu* helpMenu = new wxMenu;
    helpMenu->Append(ID_ABOUT, "About", "About");

    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(actionMenu, "&Action");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    Bind(wxEVT_MENU, &MyFrame::OnQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MyFrame::RunJMFServer, this, ID_RUN_JMF_SERVER);
    Bind(wxEVT_MENU, &MyFrame::ShutdownJMFServer, this, ID_SHUTDOWN_JMF_SERVER);
    Bind(wxEVT_MENU, &MyFrame::OnAbout, this, ID_ABOUT);
    // The last two arguments are a range of ids, both ends included, so an id placed between these
    // two would reach UpdateMenu as well.
    Bind(wxEVT_UPDATE_UI, &MyFrame::UpdateMenu, this, ID_RUN_JMF_SERVER, ID_SHUTDOWN_JMF_SERVER);
}

void MyFrame::RunJMFServer(wxCommandEvent&) {}

void MyFrame::ShutdownJMFServer(wxCommandEvent&)
{
    // The greyed-out item keeps users from a second shutdown; a command
    // sent another way finds no connector.
    if (!m_pServer)
        return;
    // The server is shut down while it still exists, then deleted, and the pointer is cleared last
    // so that no later command uses it.
    m_pServer->ShutdownDORUrezizezo();
    m_bRunning = false;
    DeleteJDFConnetorServer();
    m_pServer = nullptr;
}

void MyFrame::OnQuit(wxCommandEvent&)
{
    // The true argument forces the close, so a close handler cannot veto it.
    Close(true);
}

void MyFrame::OnAbout(wxCommandEvent&)
{
    wxMessageBox("jdftestbench runs the JDF/JMF connector server inside this window's process,\n"
                 "for trying it out on a desktop; File > Shutdown JMF Server stops it.",
                 "About jdftestbench", wxOK | wxICON_INFORMATION, this);
}

void MyFrame::UpdateMenu(wxUpdateUIEvent& event)
{
    const bool enable = event.GetId() == ID_SHUTDOWN_JMF_SERVER ? m_bRunning : !m_bRunning;
    event.Enable(enable);
}
