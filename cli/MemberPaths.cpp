#include "MemberPaths.h"

#include "Names.h"

std::vector<std::string> MemberComponents(const CliOptions& options, const std::string& name) {
    std::vector<std::string> components = unace::SafeComponents(options.into);
    std::vector<std::string> own = unace::SafeComponents(name);
    if (options.flat && own.size() > 1) own.erase(own.begin(), own.end() - 1);
    components.insert(components.end(), own.begin(), own.end());
    return components;
}

std::string MemberPath(const std::string& destination, const CliOptions& options,
                       const std::string& name) {
    std::string path = destination;
    for (const std::string& component : MemberComponents(options, name)) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += component;
    }
    return path;
}
