#pragma once

// Job-server sequences made from the connector's own containers.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Qv
{
// A new sequence whose element i holds copies of pair i's texts.
template <typename Sequence>
std::unique_ptr<Sequence> makeStringPairSequence(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    auto sequence = std::make_unique<Sequence>();
    sequence->length(static_cast<CORBA::ULong>(pairs.size()));
    for (CORBA::ULong i = 0; i < pairs.size(); ++i)
    {
        (*sequence)[i].name = pairs[i].first.c_str();
        (*sequence)[i].value = pairs[i].second.c_str();
    }
    return sequence;
}
} // namespace Qv
