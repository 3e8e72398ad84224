#include "CallbackTrace.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "EntryPoints.h"

namespace unace_test {
namespace {

// The run under way and its trace; one at a time.
struct Current {
    const TraceRun* run = nullptr;
    Trace* trace = nullptr;
    size_t passwordsGiven = 0;
    std::string password;  // what the global record points to
};
Current g_current;
char g_outputPath[ACE_OUTPUT_PATH_BUFFER_SIZE];
const std::string kNowhere;  // the destination of operations that write nothing

void Describe(std::ostream& out, const AceFileRecord& f) {
    out << " file{'" << (f.FileName ? f.FileName : "(null)") << "' method " << f.Method << " attr "
        << f.Attributes << " time " << f.Time << " crc " << f.Crc32 << " flags " << f.Flags
        << " size " << f.Size << " packed " << f.CompressedSize << "}";
}

void Describe(std::ostream& out, const AceArchiveRecord& a) {
    out << " archive{'" << (a.ArchiveName ? a.ArchiveName : "(null)") << "' v " << a.ExtractVersion
        << "/" << a.CreatorVersion << " host " << a.Host << " volume " << a.VolumeNumber
        << " flags " << a.Flags << " time " << a.TimeCreated << "}";
}

void Describe(std::ostream& out, const AceProgressRecord& p) {
    out << " progress{" << p.CompressedProcessedBytes << "/" << p.CompressedTotalBytes << " "
        << p.ProcessedBytes << "/" << p.TotalBytes << " member " << p.SecondProcessedBytes << "/"
        << p.SecondTotalBytes << " packed " << p.SecondCompressedBytes << "}";
}

int32_t Handle(Callback callback, AceCallbackRecord* record) {
    if (!g_current.trace) return DefaultAnswer(callback, record->Code);
    TracedNotice notice;
    notice.callback = callback;
    notice.type = record->Type;
    notice.code = record->Code;
    std::ostringstream line;
    line << CallbackName(callback) << " kind " << record->Type << " code " << record->Code;
    if (record->Type == ACE_STATE_OPERATION && callback == Callback::State) {
        line << " operation " << record->Operation;
    }
    if (CarriesFile(callback, record->Type) && record->File) {
        Describe(line, *record->File);
        if (record->File->FileName) notice.file = record->File->FileName;
    }
    if (record->Archive) Describe(line, *record->Archive);
    if (callback == Callback::State && record->Type == ACE_STATE_PROGRESS && record->Progress) {
        Describe(line, *record->Progress);
    }
    if (callback == Callback::State && record->Type == ACE_STATE_CRC) {
        line << " crc-ok " << record->CrcOk;
    }
    line << " out '" << g_outputPath << "'";

    const TraceRun& run = *g_current.run;
    const size_t index = g_current.trace->notices.size();
    int32_t answer = run.answer ? run.answer(index, notice) : -1;
    if (answer == -1) answer = DefaultAnswer(callback, record->Code);
    if (callback == Callback::Request && record->Code == ACE_REQUEST_PASSWORD) {
        if (run.passwords.empty()) {
            answer = answer == ACE_CALLBACK_RETURN_OK ? ACE_CALLBACK_RETURN_NO : answer;
        } else if (answer == ACE_CALLBACK_RETURN_OK) {
            const size_t given = std::min(g_current.passwordsGiven++, run.passwords.size() - 1);
            g_current.password = run.passwords[given];
            record->Global->DecryptPassword = g_current.password.c_str();
            line << " password '" << g_current.password << "'";
        }
    }
    line << " -> " << answer;
    notice.line = line.str();
    g_current.trace->notices.push_back(notice);
    return answer;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int32_t OnInfo(AceCallbackRecord* r) { return Handle(Callback::Info, r); }
int32_t OnError(AceCallbackRecord* r) { return Handle(Callback::Error, r); }
int32_t OnRequest(AceCallbackRecord* r) { return Handle(Callback::Request, r); }
int32_t OnState(AceCallbackRecord* r) { return Handle(Callback::State, r); }

}  // namespace

const char* OpName(Op op) {
    switch (op) {
        case Op::List:
            return "List";
        case Op::Test:
            return "Test";
        case Op::Extract:
            break;
    }
    return "Extract";
}

size_t Trace::Count(Callback callback, int32_t code) const {
    return size_t(std::count_if(notices.begin(), notices.end(), [&](const TracedNotice& n) {
        return n.callback == callback && n.code == code;
    }));
}

std::string Trace::Text() const {
    std::string text;
    for (const TracedNotice& n : notices) text += n.line + "\n";
    return text + "result " + std::to_string(result) + "\n";
}

void InitTracing() { InitLibraryWith(OnInfo, OnError, OnRequest, OnState); }

Trace RunTraced(const TraceRun& run) {
    Trace trace;
    g_current = Current{&run, &trace, 0, {}};
    std::memset(g_outputPath, 0, sizeof g_outputPath);
    AceExtractRecord record =
        MakeRecord(run.op == Op::Extract ? run.destination : kNowhere, run.options);
    record.OutputPathBuffer = g_outputPath;  // read back at every notice
    switch (run.op) {
        case Op::List:
            trace.result = ACEList(run.archive.c_str(), &record);
            break;
        case Op::Test:
            trace.result = ACETest(run.archive.c_str(), &record);
            break;
        case Op::Extract:
            trace.result = ACEExtract(run.archive.c_str(), &record);
            break;
    }
    g_current = Current{};
    return trace;
}

std::string TraceDiff(const Trace& expected, const Trace& actual) {
    const std::string a = expected.Text();
    const std::string b = actual.Text();
    if (a == b) return "";
    const std::vector<std::string> left = Lines(a);
    const std::vector<std::string> right = Lines(b);
    size_t at = 0;
    while (at < left.size() && at < right.size() && left[at] == right[at]) ++at;
    std::ostringstream out;
    out << "the traces part at line " << at + 1 << " (of " << left.size() << " and " << right.size()
        << ")\n";
    const size_t from = at >= 3 ? at - 3 : 0;
    auto show = [&](const char* label, const std::vector<std::string>& lines) {
        out << label << ":\n";
        for (size_t i = from; i < std::min(lines.size(), at + 4); ++i) {
            out << (i == at ? "> " : "  ") << lines[i] << "\n";
        }
    };
    show("expected", left);
    show("actual", right);
    return out.str();
}

}  // namespace unace_test
