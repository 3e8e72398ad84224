// The built UnAceV2.Dll itself: loaded by its file name, it exports exactly
// the five entry points, and an extraction through them works.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "TestSupport.h"

namespace unace_test {
namespace {

// Checks the built shared library from the outside in two ways. One test reads the file as a plain
// ELF image and compares its defined global and weak dynamic symbols with this set, so a surplus
// export fails just as a missing one does. The other loads the file with dlopen, looks the entry
// points up by name and runs init and then extract through the resolved pointers, recording the
// state notices on the way. The set serves as the exact expected result in the first test and as
// the list of names to resolve in the second.
const std::set<std::string> kEntryPoints = {"ACEInitDll", "ACEReadArchiveData", "ACEList",
                                            "ACETest", "ACEExtract"};

// Names of the defined global symbols in the dynamic symbol table.
template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*Bind)(unsigned char)>
std::set<std::string> DefinedDynamicSymbols(const std::string& image) {
    std::set<std::string> names;
    const auto* ehdr = reinterpret_cast<const Ehdr*>(image.data());
    // Section offsets count from the start of the file, so the raw bytes are enough and the
    // library need not be loaded.
    const auto* sections = reinterpret_cast<const Shdr*>(image.data() + ehdr->e_shoff);
    for (int i = 0; i < ehdr->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // For a symbol table, sh_link is the index of the section holding its names, and st_name
        // is an offset into that section.
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        const auto* syms = reinterpret_cast<const Sym*>(image.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Sym);
        for (size_t k = 0; k < count; ++k) {
            const unsigned char bind = Bind(syms[k].st_info);
            // Undefined entries are what the library imports, such as C library functions, and
            // must not count as exports.
            if (syms[k].st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK)) {
                names.insert(strings + syms[k].st_name);
            }
        }
    }
    return names;
}

// A macro cannot be a template argument, so each ELF class gets a small function around its own.
unsigned char Bind32(unsigned char info) { return ELF32_ST_BIND(info); }
unsigned char Bind64(unsigned char info) { return ELF64_ST_BIND(info); }

TEST(Exports, OnlyTheFiveEntryPoints) {
    std::ifstream in(UNACE_DLL_PATH, std::ios::binary);
    ASSERT_TRUE(in) << UNACE_DLL_PATH;
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), size_t(EI_NIDENT));
    ASSERT_EQ(image.compare(0, 4, ELFMAG), 0);
    // The class byte decides the layout of every header, so one test serves 32-bit and 64-bit
    // builds.
    const auto names =
        image[EI_CLASS] == ELFCLASS64
            ? DefinedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Bind64>(image)
            : DefinedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Bind32>(image);
    EXPECT_EQ(names, kEntryPoints);
}

TEST(Exports, ExtractThroughTheLoadedLibrary) {
    void* handle = dlopen(UNACE_DLL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto init = reinterpret_cast<AceInitDllProc>(dlsym(handle, "ACEInitDll"));
    auto extract = reinterpret_cast<AceExtractProc>(dlsym(handle, "ACEExtract"));
    ASSERT_TRUE(init && extract);
    for (const auto& name : kEntryPoints) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;

    static std::vector<std::pair<int32_t, std::string>> seen;  // kind and file of state notices
    seen.clear();
    AceInitRecord record{};
    static char comment[8192];
    record.CommentBuffer = comment;
    record.CommentBufferSize = sizeof comment - 1;
    record.StateCallback = [](AceCallbackRecord* r) -> int32_t {
        std::string file;
        if (r->Type != ACE_STATE_PROGRESS && r->File && r->File->FileName) file = r->File->FileName;
        seen.emplace_back(r->Type, file);
        return 0;
    };
    ASSERT_EQ(init(&record), 0);

    TempDir dir;
    MakeArchive(dir / "a.ace", {FileMember("through\\the.dll", Bytes("loaded"))});
    static char outputPath[ACE_OUTPUT_PATH_BUFFER_SIZE];
    AceExtractRecord ex{};
    const std::string dest = dir / "out";
    ex.FileList = "";
    ex.ExcludeList = "";
    ex.OutputPathBuffer = outputPath;
    ex.DestinationDir = dest.c_str();
    ex.SubFolder = "";
    EXPECT_EQ(extract((dir / "a.ace").c_str(), &ex), 0);
    EXPECT_EQ(ReadFile(dest + "/through/the.dll"), "loaded");
    EXPECT_EQ(std::string(outputPath), dest + "/through/the.dll");
    // Two progress notices, the first at once and the last at the end, each
    // with the whole member; any other would repeat the first and is left out.
    std::vector<std::pair<int32_t, std::string>> others;
    int progress = 0;
    for (const auto& notice : seen) {
        if (notice.first == ACE_STATE_PROGRESS) {
            ++progress;
        } else {
            others.push_back(notice);
        }
    }
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {ACE_STATE_OPERATION, "through\\the.dll"}, {ACE_STATE_CRC, "through\\the.dll"}};
    EXPECT_EQ(others, expected);
    EXPECT_EQ(progress, 2);
    dlclose(handle);
}

}  // namespace
}  // namespace unace_test
