#include "FolderTimes.h"

namespace unace {

size_t FolderTimes::Common(const std::vector<std::string>& folder) const {
    size_t common = 0;
    while (common < line_.size() && common < folder.size() && line_[common].name == folder[common])
        ++common;
    return common;
}

bool FolderTimes::Leaves(const std::vector<std::string>& folder) const {
    for (size_t i = Common(folder); i < line_.size(); ++i) {
        if (line_[i].time) return true;
    }
    return false;
}

void FolderTimes::Enter(const std::vector<std::string>& folder) {
    const size_t common = Common(folder);
    // Deepest first, so that setting a folder's time is not undone by
    // touching one inside it.
    while (line_.size() > common) {
        if (line_.back().time) {
            std::vector<std::string> path;
            path.reserve(line_.size());
            for (const Level& level : line_) path.push_back(level.name);
            destination_.SetFolderTime(path, *line_.back().time);
        }
        line_.pop_back();
    }
    for (size_t i = common; i < folder.size(); ++i) line_.push_back({folder[i], std::nullopt});
}

void FolderTimes::Remember(const std::vector<std::string>& folder, uint32_t dosTime) {
    Enter(folder);
    if (!line_.empty()) line_.back().time = dosTime;
}

}  // namespace unace
