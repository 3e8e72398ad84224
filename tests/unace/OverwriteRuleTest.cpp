// The overwrite rule holds in every folder, those the extraction made
// included: a file that appears there while the extraction runs (another
// program put it there) is treated as any file in the way. The program
// puts it there itself, at the operation notice of its member, which comes
// before the library looks at that name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "TraceFixture.h"

namespace unace_test {
namespace {

constexpr char kMeanwhile[] = "put there meanwhile";

struct RuleCase {
    const char* name;
    bool folderMember;     // the archive has a member for the folder
    bool elsewhereBefore;  // a member in another folder comes between d's
    int32_t mode;
    int32_t answer;  // to the overwrite question, when asked
    bool asked;
    bool replaced;
};

class OverwriteRule : public TraceFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(OverwriteRule, HoldsForAFileThatAppearsInAFolderTheExtractionMade) {
    const RuleCase& c = GetParam();
    std::vector<acewriter::Member> members = {FileMember("d\\f1", Bytes("archive one")),
                                              FileMember("d\\f2", Bytes("archive two")),
                                              FileMember("d\\f3", Bytes("archive three"))};
    if (c.elsewhereBefore) members.insert(members.begin() + 1, FileMember("e\\g", Bytes("e's")));
    if (c.folderMember) members.insert(members.begin(), FolderMember("d"));
    TraceRun run;
    run.archive = MakeArchive(dir / "a.ace", members).volumes[0].path;
    run.destination = dest;
    run.options.overwriteMode = c.mode;
    const std::string target = dest + "/d/f2";
    run.answer = [&](size_t, const TracedNotice& n) -> int32_t {
        if (n.code == ACE_STATE_CODE_OPERATION && n.file == "d\\f2") {
            mkdir((dest + "/d").c_str(), 0755);  // there already, unless the library is lazy
            WriteFile(target, kMeanwhile);
        }
        return n.code == ACE_REQUEST_OVERWRITE ? c.answer : -1;
    };
    const Outcome outcome = AtEveryWorkerCount(run);
    EXPECT_EQ(outcome.trace.result, ACE_RESULT_OK) << outcome.trace.Text();
    std::vector<std::string> asked;
    for (const TracedNotice& n : outcome.trace.notices) {
        if (n.code == ACE_REQUEST_OVERWRITE) asked.push_back(n.file);
    }
    EXPECT_EQ(asked, c.asked ? std::vector<std::string>{"d\\f2"} : std::vector<std::string>{});
    std::map<std::string, std::string> expected = {
        {"d/", ""},
        {"d/f1", "archive one"},
        {"d/f2", c.replaced ? "archive two" : kMeanwhile},
        {"d/f3", "archive three"}};
    if (c.elsewhereBefore) expected.insert({{"e/", ""}, {"e/g", "e's"}});
    EXPECT_EQ(TreeDiff(outcome.tree, expected), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, OverwriteRule, ::testing::Values(
    RuleCase{"Never", false, false, ACE_OVERWRITE_NEVER, -1, false, false},
    RuleCase{"NeverWithFolderMember", true, false, ACE_OVERWRITE_NEVER, -1, false, false},
    // The walk went to another folder and came back to d, opened anew.
    RuleCase{"NeverBackInTheFolder", false, true, ACE_OVERWRITE_NEVER, -1, false, false},
    RuleCase{"AskDeclined", false, false, ACE_OVERWRITE_ASK, ACE_CALLBACK_RETURN_NO, true, false},
    RuleCase{"AskDeclinedWithFolderMember", true, false, ACE_OVERWRITE_ASK,
             ACE_CALLBACK_RETURN_NO, true, false},
    RuleCase{"AskDeclinedBackInTheFolder", true, true, ACE_OVERWRITE_ASK, ACE_CALLBACK_RETURN_NO,
             true, false},
    RuleCase{"AskAccepted", false, false, ACE_OVERWRITE_ASK, ACE_CALLBACK_RETURN_OK, true, true},
    RuleCase{"AskAcceptedBackInTheFolder", false, true, ACE_OVERWRITE_ASK, ACE_CALLBACK_RETURN_OK,
             true, true},
    RuleCase{"Always", false, false, ACE_OVERWRITE_ALWAYS, -1, false, true},
    RuleCase{"AlwaysBackInTheFolder", false, true, ACE_OVERWRITE_ALWAYS, -1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace unace_test
