#pragma once

// The simulated printer's scenarios: the one a job gets when none was set,
// and a scenario read from words "KIND [early] [media=TYPE] [files=N]
// [order=N,N...] [refuse=N]", KIND one of printed, import-failed,
// print-error, canceled, paused, deleted.

#include "QvJobServerControl.hh"

#include <string>
#include <vector>

// Printed, one file, media "Roll", nothing early or refused.
QvJobServerDouble::Scenario DefaultScenario();

// False for an unknown kind or word or a value that does not read.
bool ReadScenario(const std::vector<std::string>& words, QvJobServerDouble::Scenario& scenario);
