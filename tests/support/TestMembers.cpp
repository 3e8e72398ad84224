#include "TestMembers.h"

namespace test_support {

acewriter::Member FileMember(const std::string& name, const std::vector<uint8_t>& data,
                             acewriter::Method method) {
    acewriter::Member member;
    member.name = name;
    member.data = data;
    member.method = method;
    return member;
}

acewriter::Member FolderMember(const std::string& name) {
    acewriter::Member member;
    member.name = name;
    member.directory = true;
    return member;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace test_support
