// The modification times of the folders an extraction makes. Writing into a
// folder changes its time, so a folder's stored time is set only when the
// walk leaves it: when a later member goes elsewhere, or at the end. Only
// the line of folders the walk is in is remembered, so memory is bounded by
// the depth of one name, whatever the number of members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Destination.h"

namespace unace {

class FolderTimes {
public:
    explicit FolderTimes(Destination& destination) : destination_(destination) {}

    // The walk is about to write in folder (components beneath the
    // destination); the folders it leaves get their times now.
    void Enter(const std::vector<std::string>& folder);
    // Entering folder would set the time of a folder it leaves.
    bool Leaves(const std::vector<std::string>& folder) const;
    // folder gets dosTime when the walk leaves it.
    void Remember(const std::vector<std::string>& folder, uint32_t dosTime);
    // Leaves every folder.
    void Finish() { Enter({}); }

private:
    // How many folders of the line lead to folder too.
    size_t Common(const std::vector<std::string>& folder) const;

    struct Level {
        std::string name;
        std::optional<uint32_t> time;
    };

    Destination& destination_;
    std::vector<Level> line_;  // from the destination down
};

}  // namespace unace
