// The binding against a test library that records what it receives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Callbacks.h"
#include "CaseName.h"
#include "FakeAceLib.h"
#include "UnAceV2.h"

namespace {

// Reads the 32-bit word at a byte offset of a record.
template <typename Record>
uint32_t WordAt(const Record& record, size_t offset) {
    // Copied with memcpy because a cast pointer could be misaligned and would break the aliasing
    // rules. There is no bounds check: offset plus 4 must stay within the record.
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof word);
    return word;
}

// Looks at raw bytes, so it serves reserved areas of whatever type. The range must lie inside the
// record; a length of 0 gives true.
template <typename Record>
bool AllZero(const Record& record, size_t offset, size_t length) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record) + offset;
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

struct FileNameCase {
    const char* dir;
    const char* name;
};

class LibraryFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(LibraryFileName, FollowsTheBackslashRule) {
    EXPECT_EQ(AceLibraryFileName(GetParam().dir), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Dirs, LibraryFileName,
                         ::testing::Values(FileNameCase{"", "UnAceV2.Dll"},
                                           FileNameCase{"C:\\Tools", "C:\\Tools\\UnAceV2.Dll"},
                                           FileNameCase{"C:\\Tools\\", "C:\\Tools\\UnAceV2.Dll"},
                                           FileNameCase{"C:\\Tools/", "C:\\Tools/\\UnAceV2.Dll"},
                                           FileNameCase{"/opt/torvexa",
                                                        "/opt/torvexa\\UnAceV2.Dll"}),
                         [](const ::testing::TestParamInfo<FileNameCase>& info) {
                             // Folders contain colons and slashes, which gtest does not accept in
                             // test names, so they have to be converted.
                             return test_names::Spelled(info.param.dir);
                         });

// Loads the test library before each test and reaches its recorded state through the additional
// export FakeAceState. That state lives inside the library, so fake_ must not be used after
// TearDown has released it.
class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadAceLibrary(""));
        auto stateProc =
            reinterpret_cast<FakeAceStateProc>(GetProcAddress(AceLibraryHandle, "FakeAceState"));
        ASSERT_NE(stateProc, nullptr);
        // The state is a global of the library and keeps its contents for as long as the library
        // stays in memory. Overwriting it clears the counters, answers and planted results of an
        // earlier test.
        fake_ = stateProc();
        *fake_ = FakeAceLibState{};
    }
    // gtest runs this even when an assertion in SetUp failed, so it may be reached with no library
    // loaded.
    void TearDown() override { FreeAceLibrary(); }

    FakeAceLibState* fake_ = nullptr;
};

TEST_F(Binding, LoadsAllFiveEntryPoints) {
    EXPECT_NE(AceLibraryHandle, nullptr);
    EXPECT_NE(ACEInitDll, nullptr);
    EXPECT_NE(ACEReadArchiveData, nullptr);
    EXPECT_NE(ACEList, nullptr);
    EXPECT_NE(ACETest, nullptr);
    EXPECT_NE(ACEExtract, nullptr);
}

TEST_F(Binding, InitRecordCarriesTheFixedValuesBuffersAndCallbacks) {
    ASSERT_EQ(InitAceLibrary(), 0);
    ASSERT_EQ(fake_->initCalls, 1);
    const AceInitRecord& init = fake_->init;
    EXPECT_EQ(init.Reserved0, 0);
    EXPECT_EQ(init.ReadBufferSize, 131071);
    EXPECT_EQ(init.WriteBufferSize, 196607);
    // On char pointers EXPECT_EQ compares addresses, not text: the record has to point at the
    // program's own buffer.
    EXPECT_EQ(init.CommentBuffer, InitTextBuffer);
    EXPECT_EQ(init.CommentBufferSize, 8191);
    EXPECT_TRUE(AllZero(init, offsetof(AceInitRecord, Reserved1), sizeof init.Reserved1));
    EXPECT_TRUE(AllZero(init, offsetof(AceInitRecord, Reserved2), sizeof init.Reserved2));
    EXPECT_TRUE(AllZero(init, offsetof(AceInitRecord, Reserved3), sizeof init.Reserved3));
    EXPECT_EQ(init.InfoCallback, &InfoCallback);
    EXPECT_EQ(init.ErrorCallback, &ErrorCallback);
    EXPECT_EQ(init.RequestCallback, &RequestCallback);
    EXPECT_EQ(init.StateCallback, &StateCallback);
    // The test library copied this text during the call. The check for emptiness must come first
    // and be fatal, since back() on an empty string is undefined.
    ASSERT_FALSE(fake_->initTempDir.empty());
    EXPECT_EQ(fake_->initTempDir.back(), '/');
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// Compiled only where pointers take four bytes; wider ones would shift the offsets after the first
// pointer. Reading raw words catches padding or a changed member order that access by member name
// would hide. The four callbacks, for example, must sit side by side at 176, 180, 184 and 188.
TEST_F(Binding, InitRecordBytesAreLaidOutForThe32BitLibrary) {
    ASSERT_EQ(InitAceLibrary(), 0);
    const AceInitRecord& init = fake_->init;
    EXPECT_EQ(sizeof init, 320u);
    EXPECT_EQ(WordAt(init, 0), 0u);
    EXPECT_EQ(WordAt(init, 4), 131071u);
    EXPECT_EQ(WordAt(init, 8), 196607u);
    EXPECT_EQ(WordAt(init, 12), reinterpret_cast<uintptr_t>(InitTextBuffer));
    EXPECT_EQ(WordAt(init, 16), 8191u);
    EXPECT_EQ(WordAt(init, 20), 0u);
    EXPECT_EQ(WordAt(init, 24), 0u);
    EXPECT_NE(WordAt(init, 96), 0u);
    EXPECT_EQ(WordAt(init, 176), reinterpret_cast<uintptr_t>(&InfoCallback));
    EXPECT_EQ(WordAt(init, 180), reinterpret_cast<uintptr_t>(&ErrorCallback));
    EXPECT_EQ(WordAt(init, 184), reinterpret_cast<uintptr_t>(&RequestCallback));
    EXPECT_EQ(WordAt(init, 188), reinterpret_cast<uintptr_t>(&StateCallback));
}

// The checks cover the record without a gap: four words up to 16, zeros up to 80, three words up
// to 92, then 64 zero bytes to the end at 156.
TEST_F(Binding, ExtractRecordBytesAreLaidOutForThe32BitLibrary) {
    ASSERT_EQ(ExtractArchive("a.ace", "/out", "", 0), 0);
    const AceExtractRecord& extract = fake_->extract;
    EXPECT_EQ(sizeof extract, 156u);
    EXPECT_EQ(WordAt(extract, 0), WordAt(extract, 8));
    EXPECT_EQ(WordAt(extract, 4), reinterpret_cast<uintptr_t>(ExtractBuffer));
    EXPECT_EQ(WordAt(extract, 12), 0u);
    EXPECT_TRUE(AllZero(extract, 16, 64));
    EXPECT_NE(WordAt(extract, 80), 0u);
    EXPECT_EQ(WordAt(extract, 84), 0u);
    EXPECT_NE(WordAt(extract, 88), 0u);
    EXPECT_TRUE(AllZero(extract, 92, 64));
}
#endif

// Binding already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class InitResults : public Binding, public ::testing::WithParamInterface<int32_t> {};

TEST_P(InitResults, ArePassedBackUnchanged) {
    // Planted in the library before the call. Zero, a positive and a negative value show that the
    // result is not folded into success or failure.
    fake_->initResult = GetParam();
    EXPECT_EQ(InitAceLibrary(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, InitResults, ::testing::Values(0, 5, -1), test_names::Printed());

class ExtractResults : public Binding, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ExtractResults, ArePassedBackUnchanged) {
    fake_->extractResult = GetParam();
    EXPECT_EQ(ExtractArchive("a.ace", "/out", "", 0), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, ExtractResults, ::testing::Values(0, -1, 1, 2),
                         test_names::Printed());

TEST_F(Binding, ExtractRecordCarriesTheTextsAndBuffers) {
    const char* archive = "/data/backup.ace";
    ASSERT_EQ(ExtractArchive(archive, "/home/user/out", "", 0), 0);
    ASSERT_EQ(fake_->extractCalls, 1);
    const AceExtractRecord& extract = fake_->extract;
    EXPECT_EQ(fake_->archiveNamePointer, archive) << "the caller's own characters, not a copy";
    EXPECT_EQ(fake_->archiveName, archive);
    // Null is ruled out first, then the two list pointers are compared as addresses: both lists
    // share one text.
    ASSERT_NE(extract.FileList, nullptr);
    EXPECT_EQ(extract.FileList, extract.ExcludeList);
    EXPECT_STREQ(extract.FileList, "");
    EXPECT_EQ(extract.OutputPathBuffer, ExtractBuffer);
    EXPECT_EQ(extract.ExcludePaths, 0);
    EXPECT_EQ(fake_->destination, "/home/user/out");
    EXPECT_EQ(extract.OverwriteMode, 0);
    EXPECT_EQ(fake_->extraText, "");
}

TEST_F(Binding, FlagAndExtraTextReachTheLibraryAsTheyAre) {
    // 7 rather than 1 shows that the flag is not reduced to a yes or no on its way.
    ASSERT_EQ(ExtractArchive("a.ace", "/out", "sub", 7), 0);
    EXPECT_EQ(fake_->extract.OverwriteMode, 7);
    EXPECT_EQ(fake_->extraText, "sub");
}

struct DestinationCase {
    size_t length;
    bool reachesTheLibrary;
};

class DestinationLengths : public Binding, public ::testing::WithParamInterface<DestinationCase> {};

// The limit lies between 255 and 256 characters. A longer text is refused before the library is
// called, so extractCalls stays 0 and the caller gets kExtractTextTooLong instead of a result from
// the library.
TEST_P(DestinationLengths, UpTo255CharactersArriveWholeLongerOnesAreRefused) {
    const std::string destination(GetParam().length, 'd');
    const int32_t result = ExtractArchive("a.ace", destination, "", 0);
    if (GetParam().reachesTheLibrary) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fake_->extractCalls, 1);
        EXPECT_EQ(fake_->destination, destination);
    } else {
        EXPECT_EQ(result, kExtractTextTooLong);
        EXPECT_EQ(fake_->extractCalls, 0) << "nothing may reach the library cut short";
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DestinationLengths,
                         ::testing::Values(DestinationCase{0, true}, DestinationCase{1, true},
                                           DestinationCase{255, true}, DestinationCase{256, false},
                                           DestinationCase{4000, false}),
                         [](const ::testing::TestParamInfo<DestinationCase>& info) {
                             return "Length" + std::to_string(info.param.length);
                         });

TEST_F(Binding, AnOverlongExtraTextIsRefusedToo) {
    // The destination is short here, so only the 256 characters of extra text can cause the
    // refusal.
    EXPECT_EQ(ExtractArchive("a.ace", "/out", std::string(256, 'e'), 0), kExtractTextTooLong);
    EXPECT_EQ(fake_->extractCalls, 0);
}

// The test library records a null pointer as "(null)", so a recorded empty text proves that a
// real, empty string arrived.
TEST_F(Binding, AnEmptyDestinationArrivesAsAnEmptyTextNotNull) {
    ASSERT_EQ(ExtractArchive("", "", "", 0), 0);
    EXPECT_EQ(fake_->destination, "");
    EXPECT_EQ(fake_->extraText, "");
    EXPECT_EQ(fake_->archiveName, "") << "an empty name is an empty text, never null";
}

// Had the null been handed on, the recorded name would read "(null)".
TEST_F(Binding, ANullArchiveNameIsPassedAsAnEmptyText) {
    ASSERT_EQ(ExtractArchive(nullptr, "/out", "", 0), 0);
    EXPECT_EQ(fake_->archiveName, "");
}

// Loading is all or nothing: one absent entry point fails it and leaves the handle null. These
// tests stand outside the Binding fixture because its SetUp requires a successful load.
TEST(BindingLoad, FourOfFiveEntryPointsFailAndReleaseTheLibrary) {
    EXPECT_FALSE(LoadAceLibrary(FAKE_FOUR_DIR));
    EXPECT_EQ(AceLibraryHandle, nullptr);
    FreeAceLibrary();  // must do nothing
    EXPECT_EQ(AceLibraryHandle, nullptr);
}

TEST(BindingLoad, AMissingLibraryFails) {
    EXPECT_FALSE(LoadAceLibrary("/nonexistent/folder"));
    EXPECT_EQ(AceLibraryHandle, nullptr);
    FreeAceLibrary();
}

}  // namespace
