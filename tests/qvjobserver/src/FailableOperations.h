#pragma once

// The adapter operations that may raise ServiceException: those whose
// calls the control can script to fail or to hold.

#include <string>

bool IsFailableOperation(const std::string& operation);
