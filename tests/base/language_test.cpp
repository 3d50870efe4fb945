/*
 * Checks the texts of the four languages, then the choice among them that is kept in
 * tab_config.lang. The tables are compared with the first one, so a text added to one language
 * only makes a test fail. The tests of the choice each work on a program folder of their own,
 * whose database they change by SQL before or after language::load. The current language belongs
 * to the whole program and outlives a test, so a test that reads it loads or switches first.
 */
#include <gtest/gtest.h>

#include "base/language.h"
#include "program_folder.h"
#include "shop/language_choice.h"

using testsupport::ProgramFolder;

TEST(Language, EveryTableHasTheSame41Keys) {
  ASSERT_EQ(language::languages.size(), 4u);
  for (size_t i = 0; i < language::languages.size(); ++i) {
    const LangTable& t = *language::languages[i];
    // The stored number is used as the place in this list, so a table's id has to equal its
    // position.
    EXPECT_EQ(t.id, static_cast<int>(i));
    EXPECT_EQ(t.text.size() + 1, 41u) << "table " << i;  // + id
    // The same number of keys, and each key of the first table present, together mean that the key
    // sets are equal.
    for (const auto& [key, text] : language::languages[0]->text) EXPECT_TRUE(t.text.count(key)) << key;
  }
}

TEST(Language, EveryPageHasTheSameKeysInTheFourLanguages) {
  ASSERT_FALSE(language::page_texts.empty());
  for (const auto& page : language::page_texts) {
    // Stops here on a wrong count, since the loop below relies on tables[0].
    ASSERT_EQ(page.tables.size(), language::languages.size()) << page.page;
    for (size_t i = 0; i < page.tables.size(); ++i) {
      const LangTable& t = page.tables[i];
      EXPECT_EQ(t.id, static_cast<int>(i));
      EXPECT_EQ(t.text.size(), page.tables[0].text.size()) << page.page << " " << i;
      for (const auto& [key, text] : page.tables[0].text) EXPECT_FALSE(t[key].empty()) << page.page << " " << key;
    }
  }
}

TEST(Language, TextsAsTheWindowShowsThem) {
  const LangTable& en = *language::languages[1];
  EXPECT_EQ(en["title"], "Corvanta");
  EXPECT_EQ(en["helpStr"].rfind(
                "In order to use the print service program correctly, please read the following instructions "
                "carefully: \n      1. Please make sure",
                0),
            0u);
  // find gives a byte offset, as size() does: the first numbered line must follow straight after
  // the heading.
  EXPECT_EQ((*language::languages[0])["helpStr"].find("\n      1 打印时"), std::string("为了能正确使用打印服务程序，请务必认真阅读以下说明：").size());
  EXPECT_EQ((*language::languages[0])["updateProgress"], "升级进度   ");
  EXPECT_EQ((*language::languages[3])["h5Help3"].back(), ' ');
  EXPECT_NE((*language::languages[2])["helpStr"].find("\n      5. Al imprimir"), std::string::npos);
}

TEST(Language, LoadAndSwitch) {
  ProgramFolder folder;
  folder.sql("update tab_config set lang=2");
  language::load(folder.database());
  EXPECT_EQ(language::langIndex(), 2);
  EXPECT_EQ(language::lang()["title"], "Servidor de Impresora");

  bool relabelled_with_new_table = false;
  // The callback must run after the new table is in force; called earlier, it would see the
  // Spanish title and leave the flag false.
  language::switch_to(1, [&] { relabelled_with_new_table = language::lang()["title"] == "Corvanta"; },
                      folder.database());
  EXPECT_TRUE(relabelled_with_new_table);
  EXPECT_EQ(folder.sql_int("select lang from tab_config"), 1);
  EXPECT_EQ(language::langIndex(), 2);  // the index read at start stays
}

TEST(Language, FailedStoreKeepsTheLanguageForThisRun) {
  ProgramFolder folder;
  language::load(folder.database());
  // Without the table the choice cannot be stored. switch_to must neither throw nor fall back, and
  // it must accept a null callback.
  folder.sql("drop table tab_config");
  language::switch_to(3, nullptr, folder.database());
  EXPECT_EQ(language::lang().id, 3);
}

TEST(Language, BadStartsFail) {
  // Numbers beyond either end of the four tables, no row, and no table: load throws for each
  // instead of choosing a default.
  struct Case {
    const char* sql;
  } cases[] = {{"update tab_config set lang=7"}, {"update tab_config set lang=-1"}, {"delete from tab_config"},
               {"drop table tab_config"}};
  for (const auto& c : cases) {
    ProgramFolder folder;
    folder.sql(c.sql);
    EXPECT_THROW(language::load(folder.database()), std::exception) << c.sql;
  }
}
