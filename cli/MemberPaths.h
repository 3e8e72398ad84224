// Where extraction puts a member: the destination, the --into folder and the
// member's name cut to the components that stay inside, by the library's own
// rule.
#pragma once

#include <string>
#include <vector>

#include "Options.h"

// The components beneath the destination of the member named name.
std::vector<std::string> MemberComponents(const CliOptions& options, const std::string& name);

// The path of the member named name beneath destination, as the library
// makes it.
std::string MemberPath(const std::string& destination, const CliOptions& options,
                       const std::string& name);
