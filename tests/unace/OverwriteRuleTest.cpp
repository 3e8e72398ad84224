// The overwrite rule holds in every folder, those the extraction made
// included: a file that appears there while the extraction runs (another
// program put it there) is treated as any file in the way. The program
// puts it there itself, at the operation notice of its member, which comes
// before the library looks at that name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "TraceFixture.h"

namespace unace_test {
namespace {

constexpr char kMeanwhile[] = "put there meanwhile";

struct RuleCase {
    const char* name;
    bool folderMember;  // the archive has a member for the folder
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
    EXPECT_EQ(TreeDiff(outcome.tree, {{"d/", ""},
                                      {"d/f1", "archive one"},
                                      {"d/f2", c.replaced ? "archive two" : kMeanwhile},
                                      {"d/f3", "archive three"}}),
              "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, OverwriteRule, ::testing::Values(
    RuleCase{"Never", false, ACE_OVERWRITE_NEVER, -1, false, false},
    RuleCase{"NeverWithFolderMember", true, ACE_OVERWRITE_NEVER, -1, false, false},
    RuleCase{"AskDeclined", false, ACE_OVERWRITE_ASK, ACE_CALLBACK_RETURN_NO, true, false},
    RuleCase{"AskDeclinedWithFolderMember", true, ACE_OVERWRITE_ASK, ACE_CALLBACK_RETURN_NO,
             true, false},
    RuleCase{"AskAccepted", false, ACE_OVERWRITE_ASK, ACE_CALLBACK_RETURN_OK, true, true},
    RuleCase{"Always", false, ACE_OVERWRITE_ALWAYS, -1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace unace_test
