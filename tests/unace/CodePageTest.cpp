// Which OEM code page goes with the user's locale, and that the platform
// converts every one of them (in the 32-bit build too).
#include <gtest/gtest.h>

#include "CodePage.h"
#include "TestSupport.h"

namespace unace_test {
namespace {

struct LocaleCase {
    const char* locale;
    const char* codePage;
};

const LocaleCase kLocales[] = {
    {"", "CP437"},
    {"C", "CP437"},
    {"POSIX", "CP437"},
    {"C.UTF-8", "CP437"},
    {"en_US.UTF-8", "CP437"},
    {"en_GB", "CP437"},
    {"de_DE.UTF-8", "CP850"},
    {"de_AT.ISO-8859-1@euro", "CP850"},
    {"fr_CA", "CP850"},
    {"pt_BR.UTF-8", "CP850"},
    {"sv_SE.UTF-8", "CP850"},
    {"nb_NO.UTF-8", "CP850"},
    {"ast_ES.UTF-8", "CP850"},
    {"pl_PL.UTF-8", "CP852"},
    {"cs_CZ.UTF-8", "CP852"},
    {"hu_HU", "CP852"},
    {"hr_HR.UTF-8", "CP852"},
    {"ru_RU.UTF-8", "CP866"},
    {"ru_RU.KOI8-R", "CP866"},
    {"uk_UA.UTF-8", "CP866"},
    {"bg_BG.UTF-8", "CP866"},
    {"be_BY.UTF-8", "CP866"},
    {"sr_RS.UTF-8", "CP866"},
    {"sr_RS.UTF-8@latin", "CP852"},
    {"sr_RS@latin", "CP852"},
    {"el_GR.UTF-8", "CP737"},
    {"tr_TR.UTF-8", "CP857"},
    {"he_IL.UTF-8", "CP862"},
    {"iw_IL", "CP862"},
    {"ja_JP.UTF-8", "CP932"},
    {"ja_JP.eucJP", "CP932"},
    {"zh_CN.UTF-8", "CP936"},
    {"zh_SG.GBK", "CP936"},
    {"zh", "CP936"},
    {"zh_TW.UTF-8", "CP950"},
    {"zh_HK.UTF-8", "CP950"},
    {"zh_MO", "CP950"},
    {"ko_KR.UTF-8", "CP949"},
    // Languages without an OEM code page of their own here, and names that
    // are no locale at all.
    {"lt_LT.UTF-8", "CP437"},
    {"ar_EG.UTF-8", "CP437"},
    {"th_TH.UTF-8", "CP437"},
    {"d", "CP437"},
    {"deu", "CP437"},
    {"_DE", "CP437"},
    {"/usr/lib/locale/de_DE", "CP437"},
};

TEST(OemCodePage, FollowsTheLanguageOfTheLocale) {
    for (const LocaleCase& c : kLocales) {
        EXPECT_STREQ(unace::OemCodePageOf(c.locale), c.codePage) << "locale " << c.locale;
    }
}

TEST(OemCodePage, LocaleIsLcAllThenLcCtypeThenLang) {
    LocaleVariables locale("");
    EXPECT_EQ(unace::UserLocaleName(), "");
    locale.Set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(unace::UserLocaleName(), "de_DE.UTF-8");
    locale.Set("LC_CTYPE", "ru_RU.UTF-8");
    EXPECT_EQ(unace::UserLocaleName(), "ru_RU.UTF-8");
    locale.Set("LC_ALL", "");  // set but empty counts as not set
    EXPECT_EQ(unace::UserLocaleName(), "ru_RU.UTF-8");
    locale.Set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(unace::UserLocaleName(), "ja_JP.UTF-8");
}

struct ConversionCase {
    const char* codePage;
    std::string text;
    std::string utf8;
};

// One character from each code page's upper half that the others read
// differently.
const ConversionCase kConversions[] = {
    {"CP437", "\xE1", "\xC3\x9F"},                              // ß
    {"CP850", "\xB5", "\xC3\x81"},                              // Á
    {"CP852", "\xA5", "\xC4\x85"},                              // ą
    {"CP866", "\x80", "\xD0\x90"},                              // А
    {"CP737", "\x80", "\xCE\x91"},                              // Α
    {"CP857", "\x8D", "\xC4\xB1"},                              // ı
    {"CP862", "\x80", "\xD7\x90"},                              // א
    {"CP932", "\x82\xA0", "\xE3\x81\x82"},                      // あ
    {"CP936", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
    {"CP949", "\xC7\xD1\xB1\xDB", "\xED\x95\x9C\xEA\xB8\x80"},  // 한글
    {"CP950", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
};

TEST(OemCodePage, EveryCodePageConverts) {
    for (const ConversionCase& c : kConversions) {
        EXPECT_EQ(unace::CodePageToUtf8("a" + c.text + "z", c.codePage), "a" + c.utf8 + "z")
            << c.codePage;
    }
}

TEST(OemCodePage, WithoutAConversionEveryUpperByteIsReplaced) {
    EXPECT_EQ(unace::CodePageToUtf8("a\x81/\xFF", "NO-SUCH-CODE-PAGE"),
              "a\xEF\xBF\xBD/\xEF\xBF\xBD");
}

}  // namespace
}  // namespace unace_test
