#pragma once

#include "QvORB.hh"

#include <initializer_list>
#include <utility>

// A pair sequence of (name, value) texts in the order given.
QvORB::ModuleBase::StringPairSequence StringPairs(std::initializer_list<std::pair<const char*, const char*>> pairs);

// The device the double reports until a test scripts another: a ready
// printer with workspaces, a feature pool, its read-only facts and default
// settings.
QvORB::Adapter::MarloDevice DefaultDevice();
