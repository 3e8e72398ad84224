#include "Options.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

struct CommandName {
    const char* name;
    const char* alias;
    Command command;
};

// A command without a short form has a null alias, which CommandNamed must test before comparing,
// since a string_view cannot be compared with a null pointer. Names match exactly, case included.
constexpr CommandName kCommands[] = {
    {"list", "l", Command::List},
    {"test", "t", Command::Test},
    {"extract", "x", Command::Extract},
    {"info", nullptr, Command::Info},
};

std::optional<Command> CommandNamed(std::string_view word) {
    for (const CommandName& entry : kCommands) {
        if (word == entry.name || (entry.alias && word == entry.alias)) return entry.command;
    }
    return std::nullopt;
}

// A folder that is absolute or climbs with "..": --into is for a folder
// beneath the destination, and such a name would be quietly cut back to one.
bool LeavesTheDestination(std::string_view folder) {
    if (!folder.empty() && (folder[0] == '/' || folder[0] == '\\')) return true;
    const bool drive =
        folder.size() >= 2 && folder[1] == ':' &&
        ((folder[0] >= 'a' && folder[0] <= 'z') || (folder[0] >= 'A' && folder[0] <= 'Z'));
    if (drive) return true;
    for (size_t start = 0; start <= folder.size();) {
        const size_t end = std::min(folder.find_first_of("/\\", start), folder.size());
        if (folder.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::optional<Overwrite> OverwriteNamed(std::string_view word) {
    if (word == "ask") return Overwrite::Ask;
    if (word == "always") return Overwrite::Always;
    if (word == "never") return Overwrite::Never;
    return std::nullopt;
}

// Walks the words after the command; options may stand before or after the
// archive, and "--" ends them.
class Parser {
public:
    Parser(int argc, char** argv, CliOptions* options, std::string* error)
        : argc_(argc), argv_(argv), options_(options), error_(error) {}

    ParseOutcome Run() {
        // This pass runs before anything is checked, so help and version work even with no valid
        // command or archive beside them.
        for (int i = 1; i < argc_; ++i) {
            const std::string_view word = argv_[i];
            if (word == "-h" || word == "--help") return ParseOutcome::Help;
            if (word == "--version") return ParseOutcome::Version;
        }
        if (argc_ < 2) return Fail("no command given");
        // The command has to be the very first word: "--json list a.ace" fails with "unknown
        // command '--json'".
        const std::optional<Command> command = CommandNamed(argv_[1]);
        if (!command) return Fail(std::string("unknown command '") + argv_[1] + "'");
        options_->command = *command;
        std::vector<std::string> operands;
        bool optionsEnded = false;
        // The index is a member and not a local because Value moves it on when an option takes the
        // next word; otherwise that word would be read again as an operand.
        for (index_ = 2; index_ < argc_; ++index_) {
            const std::string word = argv_[index_];
            // A lone "-" is an operand, and after "--" so is every word, which lets names that
            // begin with a dash be given.
            if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
                operands.push_back(word);
            } else if (word == "--") {
                optionsEnded = true;
            } else if (!Option(word)) {
                return ParseOutcome::Error;
            }
        }
        if (operands.empty()) return Fail("no archive given");
        // Operands keep their order: the first is the archive, the rest are member names. The test
        // above makes begin() + 1 valid, and with one operand the list of names is empty.
        options_->archive = operands.front();
        options_->names.assign(operands.begin() + 1, operands.end());
        return Check();
    }

private:
    ParseOutcome Fail(const std::string& text) {
        *error_ = text;
        return ParseOutcome::Error;
    }

    // The value of an option: "--name=value" or the next word.
    bool Value(const std::string& word, const std::string& name, std::string* value) {
        // For "--dest=out" and the name "--dest", the first seven characters match "--dest=" and
        // the value is "out". An empty value, as in "--dest=", is accepted here.
        if (word.size() > name.size() && word.compare(0, name.size() + 1, name + "=") == 0) {
            *value = word.substr(name.size() + 1);
            return true;
        }
        if (word != name) return false;
        // False means both "another option" and "value missing". The flag missing_ tells them
        // apart: Option goes on through its remaining tests, and its last branch then leaves this
        // message in place.
        if (index_ + 1 >= argc_) {
            *error_ = name + " needs a value";
            missing_ = true;
            return false;
        }
        *value = argv_[++index_];
        return true;
    }

    bool Option(const std::string& word) {
        std::string value;
        if (word == "--json") {
            options_->json = true;
        } else if (word == "-q" || word == "--quiet") {
            options_->quiet = true;
        } else if (word == "--flat") {
            options_->flat = true;
        } else if (word == "-O" || word == "--stdout") {
            options_->toStdout = true;
        } else if (word == "-f" || word == "--force") {
            options_->force = true;
        } else if (Value(word, "-d", &value) || Value(word, "--dest", &value)) {
            options_->destination = value;
        } else if (Value(word, "--into", &value)) {
            options_->into = value;
        } else if (Value(word, "--exclude", &value)) {
            options_->excludes.push_back(value);
        } else if (Value(word, "--password-file", &value)) {
            options_->passwordFile = value;
        } else if (Value(word, "--overwrite", &value)) {
            options_->overwrite = OverwriteNamed(value);
            if (!options_->overwrite) {
                *error_ = "--overwrite takes ask, always or never, not '" + value + "'";
                return false;
            }
        } else if (word == "--password" || word.rfind("--password=", 0) == 0) {
            // Anything on a command line shows in the process list.
            *error_ =
                "a password is never taken from the command line: use --password-file, "
                "TORVEXA_PASSWORD or the terminal";
            return false;
        } else {
            if (!missing_) *error_ = "unknown option '" + word + "'";
            return false;
        }
        return true;
    }

    ParseOutcome Check() {
        const bool extracting = options_->command == Command::Extract;
        if (!extracting && (!options_->destination.empty() || !options_->into.empty() ||
                            options_->flat || options_->overwrite || options_->toStdout)) {
            return Fail("-d, --into, --flat, --overwrite and -O belong to extract");
        }
        if (options_->toStdout && (!options_->destination.empty() || !options_->into.empty() ||
                                   options_->flat || options_->overwrite)) {
            return Fail("-O writes no files: -d, --into, --flat and --overwrite do not go with it");
        }
        if (options_->force && !options_->toStdout) return Fail("--force belongs to -O");
        if (LeavesTheDestination(options_->into)) {
            return Fail("--into takes a folder beneath the destination, not '" + options_->into +
                        "': no '..' and not absolute (use -d for another destination)");
        }
        if (options_->command == Command::Info &&
            (!options_->names.empty() || !options_->excludes.empty())) {
            return Fail("info takes the archive alone");
        }
        if (options_->json && options_->command == Command::Extract) {
            return Fail("--json belongs to list, test and info");
        }
        for (const std::string& name : options_->names) {
            if (name.find_first_of("\r\n") != std::string::npos)
                return Fail("a member name cannot hold a line break");
        }
        for (const std::string& name : options_->excludes) {
            if (name.find_first_of("\r\n") != std::string::npos)
                return Fail("an --exclude pattern cannot hold a line break");
        }
        return ParseOutcome::Run;
    }

    int argc_;
    char** argv_;
    CliOptions* options_;
    std::string* error_;
    int index_ = 0;
    bool missing_ = false;
};

}  // namespace

ParseOutcome ParseArguments(int argc, char** argv, CliOptions* options, std::string* error) {
    return Parser(argc, argv, options, error).Run();
}

const char* UsageText() {
    return "usage: torvexa-cli COMMAND [OPTIONS] ARCHIVE [NAMES...]\n"
           "\n"
           "Commands:\n"
           "  list, l      show the members of the archive\n"
           "  test, t      check every member's data against its CRC\n"
           "  extract, x   write the members into a folder\n"
           "  info         show the archive's version, host, flags and comment\n"
           "\n"
           "NAMES select members by name or last name component; '*' and '?' are\n"
           "wildcards, matched without regard to case. A folder's name takes what is\n"
           "in it too.\n"
           "\n"
           "Options:\n"
           "  -d, --dest DIR         extract into DIR (made when missing; default: here)\n"
           "  --into FOLDER          extract beneath FOLDER inside the destination (no\n"
           "                         '..', not absolute)\n"
           "  --flat                 extract every file to the top, without folders\n"
           "  -O, --stdout           extract: write the members' bytes to standard output,\n"
           "                         one after another in archive order\n"
           "  -f, --force            -O even when standard output is a terminal\n"
           "  --overwrite MODE       ask, always or never (default: ask on a terminal;\n"
           "                         otherwise keep the file, exit status 12)\n"
           "  --exclude PATTERN      leave out matching members (may be repeated)\n"
           "  --password-file FILE   read the password from the first line of FILE\n"
           "                         (at most 4096 bytes; FILE may be a pipe)\n"
           "  --json                 list, test and info: print JSON\n"
           "  -q, --quiet            print nothing but errors\n"
           "  -h, --help             show this text\n"
           "  --version              show the version\n"
           "\n"
           "The password may also come from the TORVEXA_PASSWORD environment variable;\n"
           "without either, it is asked on the terminal. Exit status: see torvexa-cli(1).\n";
}
