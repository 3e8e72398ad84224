// The modification times of the folders an extraction makes. Writing into a
// folder changes its time, so a folder's stored time is set only when the
// walk has left it (a later member goes elsewhere, or the walk ends) and
// every member begun before that is in place. Only the line of folders the
// walk is in is remembered, and the folders left wait only until the walk's
// next member (the walk dates them there), so memory does not grow with the
// number of members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Destination.h"

namespace unace {

class FolderTimes {
public:
    explicit FolderTimes(Destination& destination) : destination_(destination) {}

    // The walk is about to write in folder (components beneath the
    // destination); the folders it leaves get their times once the members
    // up to begun (the last begun now, counting from 1) are in place.
    void Enter(const std::vector<std::string>& folder, uint64_t begun);
    // folder gets dosTime when the walk leaves it.
    void Remember(const std::vector<std::string>& folder, uint32_t dosTime, uint64_t begun);
    // The members up to done are in place: the folders waiting for them get
    // their times.
    void Date(uint64_t done);
    // Leaves every folder and dates them all: nothing is in flight.
    void Finish();

private:
    // How many folders of the line lead to folder too.
    size_t Common(const std::vector<std::string>& folder) const;

    struct Level {
        std::string name;
        std::optional<uint32_t> time;
    };
    struct Left {
        std::vector<std::string> path;
        uint32_t time;
        uint64_t after;  // dated once the members up to this one are in place
    };
    Destination& destination_;
    std::vector<Level> line_;   // from the destination down
    std::deque<Left> waiting_;  // deepest first within a line, oldest first
};

}  // namespace unace
