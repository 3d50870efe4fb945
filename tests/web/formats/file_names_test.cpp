/*
 * Pins down, as tables of exact cases, how file names are treated: which extension is accepted,
 * what is left of a name once reduced to plain ASCII, and how a name is written into a
 * Content-Disposition header. The tests share no state, and each failure in the first two prints
 * the name it came from.
 */
#include "web/formats/file_names.h"

#include <gtest/gtest.h>

using web::allowed_file;
using web::attachment_disposition;
using web::secure_filename;

TEST(AllowedFile, OnlyTheExactLowerCaseExtensionAfterTheLastDot) {
  struct Case {
    const char* name;
    bool allowed;
  };
  // Case counts, and so does a trailing space. A bare ".plt" passes, as nothing needs to stand
  // before the dot, while "plt" has no dot and fails.
  for (const Case& k : {Case{"cut.plt", true}, Case{"a.b.plt", true}, Case{".plt", true}, Case{"cut.PLT", false},
                        Case{"cut.Plt", false}, Case{"cut.txt", false}, Case{"cut.plt.txt", false}, Case{"plt", false},
                        Case{"cut.", false}, Case{"", false}, Case{"cut.plt ", false}}) {
    EXPECT_EQ(allowed_file(k.name), k.allowed) << k.name;
  }
}

TEST(SecureFilename, ReducesToAPlainAsciiName) {
  struct Case {
    const char* name;
    const char* safe;
  };
  // Separators and runs of white space become one underscore, and dots and underscores at either
  // end go: "../../etc/passwd" ends as "etc_passwd". Letters lose their accents, and characters
  // with no ASCII form vanish, so a Chinese name may leave just "plt". Windows device names get a
  // leading underscore in any case, even before two extensions. The result can be empty, which
  // callers must expect.
  for (const Case& k : {
           Case{"a/b.plt", "a_b.plt"},
           Case{"my cut.plt", "my_cut.plt"},
           Case{"全包前膜.plt", "plt"},
           Case{"苹果6全包前膜.plt", "6.plt"},
           Case{"CON.plt", "_CON.plt"},
           Case{"con.plt", "_con.plt"},
           Case{"Com1.old.plt", "_Com1.old.plt"},
           Case{"COM5.plt", "COM5.plt"},
           Case{"nul", "_nul"},
           Case{"Crème brûlée.plt", "Creme_brulee.plt"},
           Case{"Ångström ñ.plt", "Angstrom_n.plt"},
           Case{"ﬁle①.plt", "file1.plt"},  // compatibility forms keep their letters
           Case{"ａｂｃ.plt", "abc.plt"},  // full-width letters
           Case{"../../etc/passwd", "etc_passwd"},
           Case{"..\\db\\printer.db", "db_printer.db"},
           Case{"  lead \t and\n trail  .plt", "lead_and_trail_.plt"},
           Case{"x$y%z'\"<>;.plt", "xyz.plt"},
           Case{"_.hidden.plt_", "hidden.plt"},
           Case{"\xff\xfe"
                "ab.plt",
                "ab.plt"},  // bytes that are not UTF-8 are dropped
           Case{"...", ""},
           Case{"", ""},
       }) {
    EXPECT_EQ(secure_filename(k.name), k.safe) << k.name;
  }
}

TEST(AttachmentDisposition, NamesTheFileAndNothingCanBreakTheHeader) {
  struct Case {
    std::string name;
    std::string value;
  };
  // A name that fits the quoted form as it is gets only that. Otherwise the quoted form drops what
  // it can't hold, and filename* carries the whole name as percent-encoded UTF-8: a"b.plt gives
  // ab.plt and a%22b.plt.
  for (const Case& k : {
           Case{"cut.plt", "attachment; filename=\"cut.plt\""},
           Case{"my cut (2).plt", "attachment; filename=\"my cut (2).plt\""},
           Case{"苹果6.plt", "attachment; filename=\"6.plt\"; filename*=UTF-8''%E8%8B%B9%E6%9E%9C6.plt"},
           Case{"a\"b.plt", "attachment; filename=\"ab.plt\"; filename*=UTF-8''a%22b.plt"},
           Case{"a\r\nSet-Cookie: x=1.plt",
                "attachment; filename=\"aSet-Cookie: x=1.plt\"; filename*=UTF-8''a%0D%0ASet-Cookie%3A%20x%3D1.plt"},
           Case{"a\\b;c.plt", "attachment; filename=\"ab;c.plt\"; filename*=UTF-8''a%5Cb%3Bc.plt"},
       }) {
    std::string value = attachment_disposition(k.name);
    EXPECT_EQ(value, k.value);
    // States the rule apart from the exact values: a line break would end the header and turn the
    // rest of the name into another one.
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
  }
}
