#include "FolderTimes.h"

#include <utility>

namespace unace {

size_t FolderTimes::Common(const std::vector<std::string>& folder) const {
    size_t common = 0;
    while (common < line_.size() && common < folder.size() && line_[common].name == folder[common])
        ++common;
    return common;
}

void FolderTimes::Enter(const std::vector<std::string>& folder, uint64_t begun) {
    const size_t common = Common(folder);
    // Deepest first, so that setting a folder's time is not undone by
    // touching one inside it.
    while (line_.size() > common) {
        if (line_.back().time) {
            Left left{{}, *line_.back().time, begun};
            left.path.reserve(line_.size());
            for (const Level& level : line_) left.path.push_back(level.name);
            waiting_.push_back(std::move(left));
        }
        line_.pop_back();
    }
    for (size_t i = common; i < folder.size(); ++i) line_.push_back({folder[i], std::nullopt});
}

void FolderTimes::Remember(const std::vector<std::string>& folder, uint32_t dosTime,
                           uint64_t begun) {
    Enter(folder, begun);
    // An empty folder is the destination itself, which has no level here and so gets no time.
    if (!line_.empty()) line_.back().time = dosTime;
}

void FolderTimes::Date(uint64_t done) {
    while (!waiting_.empty() && waiting_.front().after <= done) {
        const Left& left = waiting_.front();
        destination_.SetFolderTime(left.path, left.time);
        waiting_.pop_front();
    }
}

void FolderTimes::Finish() {
    Enter({}, 0);
    Date(UINT64_MAX);
}

}  // namespace unace
