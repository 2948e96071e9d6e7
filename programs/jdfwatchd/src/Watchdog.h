#pragma once

// The launcher's shared state and operations. The launcher uses system
// libraries only.

#include <csignal>
#include <string>
#include <vector>

extern int verbose;
extern bool run_in_foreground;
extern volatile sig_atomic_t do_restart;
extern volatile sig_atomic_t child_pid;
extern const int n_history;
extern std::string log_fname;

// Fixed texts, each overridable from the environment for tests and
// installs elsewhere (JDFWATCHD_INSTALL_DIR, JDFWATCHD_LOG,
// JDFWATCHD_FIREWALL_COMMAND; an empty firewall command switches it off).
std::string InstallDir();
std::string ServerPath();
std::string FirewallCommand();

// One generation: rolls and opens the log (not in the foreground), runs
// the firewall command and the server, compresses old logs meanwhile.
void run_child();
void roll_logfiles();
void compress_logfiles(int n);
bool file_exists(const std::string& path);

// Runs the program (found on PATH) with the arguments, no shell, and waits
// for it: its exit status, or -1 when it could not be started or ended by a
// signal. Standard output is flushed first.
int RunCommand(const std::vector<std::string>& argv);
// Starts the program like RunCommand without waiting: its pid, or -1.
pid_t StartCommand(const std::vector<std::string>& argv);
// The exit status of the started program once it ended, or -1.
int WaitCommand(pid_t pid);
std::vector<std::string> SplitWords(const std::string& text);
