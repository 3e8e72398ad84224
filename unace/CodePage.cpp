#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace unace {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr char kDefaultCodePage[] = "CP437";

struct LanguageCodePage {
    std::string_view language;
    const char* codePage;
};

// The OEM code page of each language whose code page is not CP437.
constexpr LanguageCodePage kLanguages[] = {
    // Western European
    {"an", "CP850"},
    {"ast", "CP850"},
    {"br", "CP850"},
    {"ca", "CP850"},
    {"cy", "CP850"},
    {"da", "CP850"},
    {"de", "CP850"},
    {"es", "CP850"},
    {"eu", "CP850"},
    {"fi", "CP850"},
    {"fo", "CP850"},
    {"fr", "CP850"},
    {"fur", "CP850"},
    {"fy", "CP850"},
    {"ga", "CP850"},
    {"gd", "CP850"},
    {"gl", "CP850"},
    {"is", "CP850"},
    {"it", "CP850"},
    {"lb", "CP850"},
    {"li", "CP850"},
    {"nb", "CP850"},
    {"nl", "CP850"},
    {"nn", "CP850"},
    {"no", "CP850"},
    {"oc", "CP850"},
    {"pt", "CP850"},
    {"rm", "CP850"},
    {"sc", "CP850"},
    {"sv", "CP850"},
    {"wa", "CP850"},
    // Central European
    {"bs", "CP852"},
    {"cs", "CP852"},
    {"dsb", "CP852"},
    {"hr", "CP852"},
    {"hsb", "CP852"},
    {"hu", "CP852"},
    {"pl", "CP852"},
    {"ro", "CP852"},
    {"sk", "CP852"},
    {"sl", "CP852"},
    {"sq", "CP852"},
    // Cyrillic (Serbian in Latin letters is handled apart)
    {"ba", "CP866"},
    {"be", "CP866"},
    {"bg", "CP866"},
    {"cv", "CP866"},
    {"kk", "CP866"},
    {"ky", "CP866"},
    {"mk", "CP866"},
    {"mn", "CP866"},
    {"os", "CP866"},
    {"ru", "CP866"},
    {"sah", "CP866"},
    {"sr", "CP866"},
    {"tg", "CP866"},
    {"tt", "CP866"},
    {"uk", "CP866"},
    // Greek, Turkish, Hebrew ("iw" is its former code)
    {"el", "CP737"},
    {"az", "CP857"},
    {"tr", "CP857"},
    {"he", "CP862"},
    {"iw", "CP862"},
    // East Asian (Chinese is handled apart)
    {"ja", "CP932"},
    {"ko", "CP949"},
};

bool IsTraditionalChinese(std::string_view territory) {
    return territory == "TW" || territory == "HK" || territory == "MO";
}

// Every byte from 0x80 up replaced: what is left when no conversion exists.
std::string AsciiOnly(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (uint8_t(c) < 0x80) {
            out += c;
        } else {
            out += kReplacement;
        }
    }
    return out;
}

}  // namespace

const char* OemCodePageOf(std::string_view localeName) {
    const std::string_view beforeModifier = localeName.substr(0, localeName.find('@'));
    const std::string_view modifier = localeName.substr(beforeModifier.size());
    const std::string_view name = beforeModifier.substr(0, beforeModifier.find('.'));
    const size_t underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);

    if (language == "zh") return IsTraditionalChinese(territory) ? "CP950" : "CP936";
    if (language == "sr" && modifier == "@latin") return "CP852";
    for (const LanguageCodePage& entry : kLanguages) {
        if (entry.language == language) return entry.codePage;
    }
    return kDefaultCodePage;
}

std::string UserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

std::string CodePageToUtf8(std::string_view text, const char* codePage) {
    const iconv_t converter = iconv_open("UTF-8", codePage);
    if (converter == iconv_t(-1)) return AsciiOnly(text);
    std::string out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());  // iconv does not write its input
    size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t result = iconv(converter, &in, &inLeft, &to, &toLeft);
        out.append(buffer, size_t(to - buffer));
        if (result != size_t(-1) || errno == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut by the end): the byte at in has
        // no character; go on after it.
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return out;
}

}  // namespace unace
