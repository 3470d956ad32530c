// Session files through the real window and real files: the start state, what a save writes,
// the protected secrets shared with the session store, and the document's rules.
#include <QPushButton>
#include <algorithm>

#include <orvo/base/session/credential_protect.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/platform/rtl/inifile.h>
#include "tests/tools/sessioneditor/editor_test_support.h"

namespace orvo::edtest {
namespace {

// The keys in the order in which the editor writes a section.
const std::vector<std::string> kWriteOrder = {
    "DevID",        "AppID",         "CertID",         "SiteID",         "GlobalID",     "Token",
    "TradingURL",   "EPSURL",        "ShoppingURL",    "FindingURL",     "ProductURL",   "ProductMetaURL",
    "BestMatchURL", "ClientAlertURL", "MerchandisingURL", "FeedbackURL", "FileTransferURL", "BulkDataURL",
    "ResoCaseMgtUrl", "ReturnMgtUrl", "BPMgtUrl"};

// A section of empty fields as the editor writes it, the heading included.
std::string EmptySection(const std::string& name) {
  // The result is 22 lines, the heading and 21 keys, with no blank line after the last:
  // EmptySection("B") begins "[B]\nDevID=\nAppID=\nCertID=\nSiteID=0\n". The tests compare it as
  // exact text, so the order of kWriteOrder counts.
  std::string text = "[" + name + "]\n";
  for (const auto& key : kWriteOrder) text += key + (key == "SiteID" ? "=0\n" : "=\n");
  return text;
}

// The value of a key in a file's text as stored ("" when absent).
std::string StoredValue(const std::string& text, const std::string& section, const std::string& key) {
  // The value comes back as the ini parser reads it, so a protected secret is still in its
  // protected form. An absent key and an empty value both give "", so a test for absence has to
  // search the text itself.
  TMemIniFile ini;
  ini.SetText(text);
  return ini.ReadString(section, key, "");
}

class Files : public EditorTest {
 protected:
  std::string CaseFile() const { return Path("case.ini"); }
  // The file is written before it is opened, and each call replaces the text of the same case.ini,
  // so a test reads back only its own latest case.
  void OpenCase(const std::string& text, std::vector<Answer> more = {}) {
    WriteFile(CaseFile(), text);
    Open(CaseFile(), std::move(more));
  }
  // The action runs inside boxes.Run with no answers prepared, so this suits saves that are
  // expected to ask nothing.
  void Save() { boxes.Run([&] { Trigger("FileSave1"); }); }
  std::string FieldValue(const char* name) const {
    // The token sits in a multi-line widget and is read as plain text, the others are line edits.
    // With this one branch the loops over kSessionFields can treat all fields alike.
    if (std::string(name) == "TokenEdit") return Token()->toPlainText().toStdString();
    return Line(name)->text().toStdString();
  }
};

TEST_F(Files, StartState) {
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"EBAYSESSION"}));
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(BannerText(), "EBAYSESSION");
  for (const auto& f : editor::kSessionFields)
    EXPECT_EQ(FieldValue(f.name), std::string(f.key) == "SiteID" ? "0" : "") << f.name;
  // The new document has no file yet, so plain Save is off; the changed flag is also down, which
  // is why the close below asks nothing.
  EXPECT_FALSE(Act("FileSave1")->isEnabled());
  EXPECT_FALSE(form().Save);
  EXPECT_TRUE(CloseWindow());
  EXPECT_TRUE(boxes.Shown().empty()) << "closing asks nothing";
}

TEST_F(Files, ANewDocumentSavedAsHoldsItsSectionWithEmptyValues) {
  SaveAs(Path("new.ini"));
  EXPECT_EQ(boxes.Shown(), (std::vector<Box>{SaveDialog()}));
  // The heading "[EBAYSESSION]\n" is 14 characters long, so substr(14) leaves the 21 key lines.
  // They follow the SHOPPINGPLATFORM line, which a new document holds directly under its heading.
  EXPECT_EQ(ReadFile(Path("new.ini")), "[EBAYSESSION]\nSHOPPINGPLATFORM=\n" + EmptySection("EBAYSESSION").substr(14));
  // The first Save As gave the document a file name, and with it plain Save becomes available.
  EXPECT_TRUE(Act("FileSave1")->isEnabled());
  EXPECT_FALSE(form().Save);
  // The save dialog adds no suffix.
  SaveAs(Path("plain"));
  EXPECT_TRUE(Exists(Path("plain")));
  EXPECT_FALSE(Exists(Path("plain.ini")));
}

// What the editor writes is what the session store reads: the secrets protected, the rest as
// typed, and text beyond ASCII as UTF-8.
TEST_F(Files, TypedValuesAreStoredForTheSessionStoreWithTheSecretsProtected) {
  ShowSecrets(true);
  std::vector<std::pair<const char*, std::string>> typed;
  for (const auto& f : editor::kSessionFields) {
    if (f.multiLine) continue;
    // Each value contains its own key, so two fields swapped on the way to the file would show up:
    // DevID gets "v-DevID-" and an a-umlaut, here as its two UTF-8 bytes. SiteID has to be a
    // number.
    std::string value = std::string(f.key) == "SiteID" ? "77" : std::string("v-") + f.key + "-\xC3\xA4";
    TypeInto(Line(f.name), value);
    typed.emplace_back(f.key, value);
  }
  // This replaces the value typed in the loop with words that occur nowhere else, so the search of
  // the file for clear text below can only hit the secret itself.
  TypeInto(Line("CertIdEdit"), "cert secret");
  Focus(Token());
  // The token is entered key by key, with Return between the two parts, so that it really contains
  // a line break, which an ini value on one line cannot hold as it is.
  QTest::keyClicks(Token(), QStringLiteral("token first line"));
  QTest::keyClick(Token(), Qt::Key_Return);
  QTest::keyClicks(Token(), QStringLiteral("second line"));
  EXPECT_TRUE(form().Save);
  SaveAs(Path("typed.ini"));

  const std::string text = ReadFile(Path("typed.ini"));
  EXPECT_EQ(text.find("cert secret"), std::string::npos);
  EXPECT_EQ(text.find("token first"), std::string::npos);
  EXPECT_EQ(text.find("second line"), std::string::npos);
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means that
  // the stored value starts with "enc1:".
  EXPECT_EQ(StoredValue(text, "EBAYSESSION", "CertID").rfind("enc1:", 0), 0u);
  EXPECT_EQ(StoredValue(text, "EBAYSESSION", "Token").rfind("enc1:", 0), 0u);
  // The 23 lines are the heading, SHOPPINGPLATFORM and the 21 keys. A token stored with its line
  // break would make it 24.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23) << "one line per key:\n" << text;

  TeBaySession store(nullptr);
  // The section is asked for in lower case although the file has it in upper case, so this also
  // covers a lookup that ignores case.
  EXPECT_TRUE(store.LoadFromINI(Path("typed.ini"), "ebaysession")) << store.LoadFailureReason();
  EXPECT_EQ(store.getCertID(), "cert secret");
  EXPECT_EQ(store.getToken(), "token first line\nsecond line");
  EXPECT_EQ(store.getSiteID(), 77);
  EXPECT_EQ(store.getDevID(), "v-DevID-\xC3\xA4");
  EXPECT_EQ(store.getTradingUrl(), "v-TradingURL-\xC3\xA4");
  EXPECT_EQ(store.getRCMUrl(), "v-ResoCaseMgtUrl-\xC3\xA4");
  EXPECT_EQ(store.getBPMgtUrl(), "v-BPMgtUrl-\xC3\xA4");
  EXPECT_EQ(store.getBulkDataUrl(), "v-BulkDataURL-\xC3\xA4");
}

// A section the store wrote: loaded into the fields, and saved by the editor with the 21 values
// replaced under the store's spellings, the store-only keys and other sections untouched.
TEST_F(Files, AStoreWrittenSectionRoundTripsAndKeepsTheStoreOnlyKeys) {
  TeBaySession store(nullptr);
  int n = 0;
// The macro is applied to each text property in turn and sets it to its name and a running number,
// such as "X-1" for a first property X. No two values are equal, so a field filled from the wrong
// key is noticed.
#define ORVO_FILL(P) store.set##P(std::string(#P) + "-" + std::to_string(++n));
  ORVO_SESSION_TEXT_PROPERTIES(ORVO_FILL)
#undef ORVO_FILL
  store.setSiteID(16);
  // Both stores save into the same file, so the second call has to add its section and leave
  // "Prod" in place. "Prod" stays first and is the one shown after opening.
  store.SaveToINI(CaseFile(), "Prod");
  TeBaySession other(nullptr);
  other.setAppID("other-app");
  other.SaveToINI(CaseFile(), "Other");
  const std::string before = ReadFile(CaseFile());

  Open(CaseFile());
  ShowSecrets(true);
  EXPECT_EQ(BannerText(), "Prod");
  // The expected values are taken from the store's getters, so the secrets are compared in clear
  // text although the file holds them protected.
  const std::pair<const char*, std::string> loaded[] = {
      {"DevIdEdit", store.getDevID()},       {"AppIdEdit", store.getAppID()},
      {"CertIdEdit", store.getCertID()},     {"SiteIdEdit", "16"},
      {"GlobalIdEdit", store.getGlobalID()}, {"TokenEdit", store.getToken()},
      {"TradingUrlEdit", store.getTradingUrl()}, {"EPSUrlEdit", store.getEPSURL()},
      {"ShoppingUrlEdit", store.getShoppingUrl()}, {"FindingUrlEdit", store.getFindingUrl()},
      {"ProductUrlEdit", store.getProductUrl()}, {"ProductMetaUrlEdit", store.getProductMetaUrl()},
      {"BestMatchUrlEdit", store.getBestMatchUrl()}, {"MerchandisingURLEdit", store.getMerchandisingUrl()},
      {"ClientAlertURLEdit", store.getClientAlertUrl()}, {"FeedbackURLEdit", store.getFeedbackUrl()},
      {"BulkDataURLEdit", store.getBulkDataUrl()}, {"FileTransferURLEdit", store.getFileTransferUrl()},
      {"ReturnMgtEdit", store.getReturnMgtUrl()}, {"ResoCaseMgtEdit", store.getRCMUrl()},
      {"BPMgtEdit", store.getBPMgtUrl()},
  };
  for (const auto& [name, value] : loaded) EXPECT_EQ(FieldValue(name), value) << name;

  for (const auto& f : editor::kSessionFields) {
    if (f.multiLine) continue;
    // The new values differ from all loaded ones, so a key that the save passed over would still
    // show its old value when the store rereads the file.
    TypeInto(Line(f.name), std::string(f.key) == "SiteID" ? "3" : std::string("new-") + f.key);
  }
  Token()->setPlainText(QStringLiteral("new-token"));
  Save();
  const std::string after = ReadFile(CaseFile());

  // Here a is the file after the save and b the file before it.
  TMemIniFile b, a;
  b.SetText(before);
  a.SetText(after);
  EXPECT_EQ(a.ReadSections(), b.ReadSections());
  // ReadSection returns the key names in file order, so equality means that the save added,
  // dropped, renamed and moved none.
  EXPECT_EQ(a.ReadSection("Prod"), b.ReadSection("Prod")) << "the same keys, spelled and ordered as stored";
  // The two defaults differ on purpose: a key that is in neither file compares "?" with "!" and
  // fails, where equal defaults would let it pass.
  for (const char* key : {"MerchantDataUrl", "AdminUsername", "AdminPassword", "RelatedItemsMgtUrl"})
    EXPECT_EQ(a.ReadString("Prod", key, "?"), b.ReadString("Prod", key, "!")) << key;
  // The line is looked for with its line breaks and the old stored text, so the password must have
  // been copied as it stood and not protected anew.
  EXPECT_NE(after.find("\nAdminPassword=" + b.ReadString("Prod", "AdminPassword", "") + "\n"), std::string::npos);
  // The stored text is compared here, not the decoded value, so the protected secrets of the other
  // section must also be unchanged.
  for (const std::string& key : a.ReadSection("Other")) EXPECT_EQ(a.ReadString("Other", key, "?"), b.ReadString("Other", key, "!"));

  TeBaySession reread(nullptr);
  EXPECT_TRUE(reread.LoadFromINI(CaseFile(), "Prod"));
  EXPECT_EQ(reread.getTradingUrl(), "new-TradingURL");
  EXPECT_EQ(reread.getRCMUrl(), "new-ResoCaseMgtUrl");
  EXPECT_EQ(reread.getCertID(), "new-CertID");
  EXPECT_EQ(reread.getToken(), "new-token");
  EXPECT_EQ(reread.getSiteID(), 3);
  // The store object still holds what it wrote at the start, so these last checks show that the
  // keys without a field can still be decoded after the editor's save.
  EXPECT_EQ(reread.getMerchantDataUrl(), store.getMerchantDataUrl());
  EXPECT_EQ(reread.getAdminPassword(), store.getAdminPassword());
  EXPECT_EQ(reread.getRIMgtUrl(), store.getRIMgtUrl());
}

TEST_F(Files, ClearTextSecretsOfAnOlderFileLoadAsTheyAreAndAreProtectedAtTheNextSave) {
  OpenCase("[Old]\nDevID=d\nCertID=clear-cert\nToken=clear-token\n");
  ShowSecrets(true);
  EXPECT_EQ(FieldValue("CertIdEdit"), "clear-cert");
  EXPECT_EQ(FieldValue("TokenEdit"), "clear-token");
  // Reading clear text is not an edit, so the flag stays down; the save below rewrites the section
  // all the same and protects both secrets on the way.
  EXPECT_FALSE(form().Save);
  Save();
  const std::string text = ReadFile(CaseFile());
  EXPECT_EQ(text.find("clear-"), std::string::npos) << text;
  EXPECT_EQ(StoredValue(text, "Old", "CertID").rfind("enc1:", 0), 0u);
  TeBaySession store(nullptr);
  store.LoadFromINI(CaseFile(), "Old");
  EXPECT_EQ(store.getCertID(), "clear-cert");
  EXPECT_EQ(store.getToken(), "clear-token");
}

// The edge cases of sections and files, one row each.
TEST_F(Files, EdgeCasesOfSectionsAndFiles) {
  // Each row is a function of its own, so an ASSERT that fails inside it leaves only that row and
  // the following rows still run.
  const struct {
    const char* name;
    std::function<void()> run;
  } rows[] = {
      {"Add takes the name trimmed and upper-cased",
       [&] {
         boxes.Run([&] { Click(W<QPushButton>("Button1")); }, {Type("  new one  ")});
         EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Input()}));
         EXPECT_EQ(ListEntries(), (std::vector<std::string>{"EBAYSESSION", "NEW ONE"}));
         EXPECT_EQ(SelectedRow(), 1);
         EXPECT_EQ(BannerText(), "NEW ONE");
         EXPECT_EQ(FieldValue("SiteIdEdit"), "0");
       }},
      {"Add of a listed name in another case adds nothing but writes the current section",
       [&] {
         // The field is edited before Add is pressed, to show that the press first stores the
         // fields of the current section in the document, even when the name turns out to be
         // listed already.
         TypeInto(Line("DevIdEdit"), "typed-dev");
         boxes.Run([&] { Click(W<QPushButton>("Button1")); }, {Type("ebaySession")});
         EXPECT_EQ(ListEntries(), (std::vector<std::string>{"EBAYSESSION"}));
         EXPECT_EQ(BannerText(), "EBAYSESSION");
         EXPECT_EQ(form().Mif->ReadString("EBAYSESSION", "DevID", ""), "typed-dev");
       }},
      {"Add then Save writes the new section with all 21 keys",
       [&] {
         OpenCase("[A]\nDevID=a\n");
         boxes.Run([&] { Click(W<QPushButton>("Button1")); }, {Type("b")});
         Save();
         const std::string text = ReadFile(CaseFile());
         ASSERT_NE(text.find("\n[B]\n"), std::string::npos) << text;
         // The comparison runs from the heading to the end of the file, so it also proves that the
         // new section comes last and that nothing follows its keys.
         EXPECT_EQ(text.substr(text.find("[B]")), EmptySection("B"));
         // Section A is completed as well: it keeps DevID=a, and the keys it lacked follow as
         // empty lines in the editor's order.
         EXPECT_EQ(text.rfind("[A]\nDevID=a\nAppID=\n", 0), 0u) << text;
       }},
      {"Add then close answering No leaves nothing of it",
       [&] {
         OpenCase("[A]\nDevID=a\n");
         boxes.Run([&] { Click(W<QPushButton>("Button1")); }, {Type("b")});
         // The new section shows an empty DevID where A showed "a"; this difference alone raises
         // the flag, without any typing.
         EXPECT_TRUE(form().Save) << "the fields of the new section differ";
         EXPECT_TRUE(CloseWindow({Press(QMessageBox::No)}));
         EXPECT_EQ(boxes.Shown(), (std::vector<Box>{SaveChanges()}));
         EXPECT_EQ(ReadFile(CaseFile()), "[A]\nDevID=a\n");
       }},
      {"switching to a section whose values differ sets the flag and closing asks",
       [&] {
         OpenCase("[A]\nDevID=a\n[B]\nDevID=a\n[C]\nDevID=c\n");
         boxes.Run([&] { SelectSection("B"); });
         EXPECT_EQ(BannerText(), "B");
         // The flag follows the values shown and not the act of switching: A and B both have
         // DevID=a and lack all other keys, while C has DevID=c and raises it.
         EXPECT_FALSE(form().Save) << "equal values are no change";
         boxes.Run([&] { SelectSection("C"); });
         EXPECT_EQ(BannerText(), "C");
         EXPECT_EQ(FieldValue("DevIdEdit"), "c");
         EXPECT_TRUE(form().Save);
         // Cancel keeps the window open, so CloseWindow returns false here, whereas No in the row
         // above lets it close.
         EXPECT_FALSE(CloseWindow({Press(QMessageBox::Cancel)}));
         EXPECT_EQ(boxes.Shown(), (std::vector<Box>{SaveChanges()}));
       }},
      {"a site id that is no number loads as 0, a hexadecimal one as its value",
       [&] {
         OpenCase("[A]\nSiteID=abc\n[B]\nSiteID=0x10\n[C]\nSiteID= 77 \n");
         // "abc" gives 0, "0x10" gives 16, and the blanks around 77 are dropped.
         EXPECT_EQ(FieldValue("SiteIdEdit"), "0");
         boxes.Run([&] { SelectSection("B"); });
         EXPECT_EQ(FieldValue("SiteIdEdit"), "16");
         boxes.Run([&] { SelectSection("C"); });
         EXPECT_EQ(FieldValue("SiteIdEdit"), "77");
         Save();
         // C is the current section at the save, so B got its 16 when it was left: switching away
         // stores the fields in the document, and 0x10 is replaced even though nobody edited it.
         EXPECT_EQ(StoredValue(ReadFile(CaseFile()), "B", "SiteID"), "16") << "written as decimal";
       }},
      {"a repeated heading: the first block is edited, the second kept, a note shown once",
       [&] {
         // Headings are compared without regard to case, so [a] repeats [A] and [b] repeats [B].
         // The note uses the spelling of the first block.
         OpenCase("[A]\nDevID=first\n[B]\nDevID=b\n[a]\nDevID=second\nExtra=1\n[b]\n");
         EXPECT_EQ(boxes.Shown(),
                   (std::vector<Box>{OpenDialog(), Message("These sections head more than one block in this file: "
                                                           "\"A\", \"B\". Only the first block of each is edited; "
                                                           "the other blocks are kept as they are.")}));
         EXPECT_EQ(ListEntries(), (std::vector<std::string>{"A", "B"}));
         EXPECT_EQ(FieldValue("DevIdEdit"), "first");
         TypeInto(Line("DevIdEdit"), "edited");
         Save();
         const std::string text = ReadFile(CaseFile());
         EXPECT_EQ(text.rfind("[A]\nDevID=edited\nAppID=\n", 0), 0u) << text;
         // B was never selected, so even its first block stays as it was, without the empty keys
         // that A received. The search is case-sensitive and therefore finds [B] and not [b].
         EXPECT_EQ(text.substr(text.find("[B]")), "[B]\nDevID=b\n[a]\nDevID=second\nExtra=1\n[b]\n");
       }},
      {"one repeated heading is named on its own",
       [&] {
         OpenCase("[A]\nDevID=first\n[a]\nDevID=second\n");
         // The open dialog is the first box shown, so the note is taken from the end of the list.
         EXPECT_EQ(boxes.Shown().back(), Message("The section \"A\" heads more than one block in this file. Only its "
                                                 "first block is edited; the other blocks are kept as they are."));
       }},
      {"a file without sections: an empty list, no current section, nothing written into it",
       [&] {
         // The edit makes the window ask about saving before it opens another file, which is why
         // the answers below start with No and only then choose the file. They have to be in the
         // order of the boxes.
         TypeInto(Line("DevIdEdit"), "typed before");
         WriteFile(Path("nosections.ini"), "; only a comment\nkey=value\n");
         boxes.Run([&] { Trigger("FileOpen1"); }, {Press(QMessageBox::No), Choose(Path("nosections.ini"))});
         EXPECT_TRUE(ListEntries().empty());
         EXPECT_EQ(BannerText(), "");
         // Without a current section even the site id is empty; the 0 belongs to a section that
         // has none stored.
         for (const auto& f : editor::kSessionFields) EXPECT_EQ(FieldValue(f.name), "") << f.name;
         Save();
         EXPECT_EQ(ReadFile(Path("nosections.ini")), "; only a comment\nkey=value\n");
       }},
      {"comments and blank lines are kept",
       [&] {
         OpenCase("; head\n[A]\n; about A\nDevID=a\n\n[B]\nDevID=b\n");
         TypeInto(Line("DevIdEdit"), "a2");
         Save();
         // substr(4) drops "[A]\n", since the comment stands between the heading and the first
         // key. The added keys go in before the blank line that ends the section, and B, not
         // visited, stays short.
         std::string want = "; head\n[A]\n; about A\n" + EmptySection("A").substr(4) + "\n[B]\nDevID=b\n";
         // The 7 characters replaced are "DevID=" and its line break, so the new text has to bring
         // a line break of its own.
         want.replace(want.find("DevID="), 7, "DevID=a2\n");
         EXPECT_EQ(ReadFile(CaseFile()), want);
       }},
      {"a CR LF file is read and written back with LF",
       [&] {
         OpenCase("[A]\r\nDevID=a\r\nAppID=b\r\n");
         // The value must be exactly "b": a carriage return left at the line's end would become
         // part of it.
         EXPECT_EQ(FieldValue("AppIdEdit"), "b");
         Save();
         std::string want = EmptySection("A");
         want.replace(want.find("DevID="), 7, "DevID=a\n");
         want.replace(want.find("AppID="), 7, "AppID=b\n");
         EXPECT_EQ(ReadFile(CaseFile()), want);
       }},
      {"a byte order mark and text beyond ASCII are kept",
       [&] {
         // The three bytes before the heading must not hide it from the parser, or section A would
         // not be listed and its field would be empty.
         OpenCase("\xEF\xBB\xBF[A]\nDevID=d\xC3\xA9v\n");
         EXPECT_EQ(FieldValue("DevIdEdit"), "d\xC3\xA9v");
         Save();
         const std::string text = ReadFile(CaseFile());
         EXPECT_EQ(text.rfind("\xEF\xBB\xBF[A]\nDevID=d\xC3\xA9v\n", 0), 0u) << text;
       }},
      {"the open dialog adds the suffix ini and takes a name that does not exist",
       [&] {
         WriteFile(Path("named.ini"), "[N]\nDevID=n\n");
         Open(Path("named"));
         EXPECT_EQ(form().Mif->FileName(), Path("named.ini"));
         EXPECT_EQ(BannerText(), "N");
         // A name without a file gives an empty document under that name: Save is available at
         // once, but opening alone creates nothing on disk.
         Open(Path("fresh.ini"));
         EXPECT_EQ(form().Mif->FileName(), Path("fresh.ini"));
         EXPECT_TRUE(ListEntries().empty());
         EXPECT_TRUE(Act("FileSave1")->isEnabled());
         EXPECT_FALSE(Exists(Path("fresh.ini")));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh window, so a raised flag or a selected section cannot carry
    // over into the next one.
    Restart();
    row.run();
  }
}

// The retry settings: shown as the session store reads them, written only when they are not the
// defaults (removed otherwise), and read back by the store.
TEST_F(Files, TheRetrySettingsAreShownEditedAndStoredAsTheStoreReadsThem) {
  OpenCase("[A]\nDevID=a\nRetryBaseDelay=1.500\nRetryMaxDelay=ten\nRetryWriteCalls=1\nOther=kept\n[B]\nDevID=b\n");
  auto* check = W<QCheckBox>("RetryWriteCallsCheck");
  EXPECT_EQ(FieldValue("RetryBaseDelayEdit"), "1.5");
  EXPECT_EQ(FieldValue("RetryMaxDelayEdit"), "");  // no delay: the store's default
  EXPECT_EQ(Line("RetryMaxDelayEdit")->placeholderText().toStdString(), "30");
  EXPECT_TRUE(check->isChecked());
  // Showing 1.500 as 1.5 and "ten" as an empty field does not count as a change.
  EXPECT_FALSE(form().Save);
  // B has no retry keys, so its fields must be cleared and not keep what A showed; going back to A
  // must then bring A's values in again.
  SelectSection("B");
  Settle();
  EXPECT_EQ(BannerText(), "B");
  EXPECT_EQ(FieldValue("RetryBaseDelayEdit"), "");
  EXPECT_FALSE(check->isChecked());
  SelectSection("A");
  Settle();

  TypeInto(Line("RetryMaxDelayEdit"), "45");
  EXPECT_TRUE(form().Save);
  Save();
  std::string text = ReadFile(CaseFile());
  EXPECT_EQ(StoredValue(text, "A", "RetryBaseDelay"), "1.5");
  EXPECT_EQ(StoredValue(text, "A", "RetryMaxDelay"), "45");
  EXPECT_EQ(StoredValue(text, "A", "RetryWriteCalls"), "1");
  EXPECT_EQ(StoredValue(text, "A", "Other"), "kept");
  TeBaySession store(nullptr);
  store.LoadFromINI(CaseFile(), "A");
  // The file holds seconds and the store gives milliseconds: 1.5 becomes 1500 and 45 becomes
  // 45000.
  EXPECT_EQ(store.getRetryBaseDelayMs(), 1500u);
  EXPECT_EQ(store.getRetryMaxDelayMs(), 45000u);
  EXPECT_TRUE(store.getRetryWriteCalls());

  // Back to the defaults: the keys go.
  TypeInto(Line("RetryBaseDelayEdit"), "0.5");
  // An empty pause and a typed default have the same effect: the 0.5 above and the empty text here
  // both remove their key.
  TypeInto(Line("RetryMaxDelayEdit"), "");
  Click(check);
  EXPECT_FALSE(check->isChecked());
  Save();
  // The key names are searched in the whole text, so section B must not have gained them either.
  text = ReadFile(CaseFile());
  for (const char* key : {"RetryBaseDelay", "RetryMaxDelay", "RetryWriteCalls"})
    EXPECT_EQ(text.find(key), std::string::npos) << key << "\n" << text;

  // A pause that is no number of seconds stops the save before anything is written.
  TypeInto(Line("RetryBaseDelayEdit"), "1,5");
  const std::string before = ReadFile(CaseFile());
  // The error is the only box, and the comparison with the earlier text shows that the file was
  // left as it was.
  boxes.Run([&] { Trigger("FileSave1"); });
  EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Error(
                               "'1,5' is not a number of seconds (digits, at most three after the point, at most a day)")}));
  EXPECT_EQ(ReadFile(CaseFile()), before);
}

}  // namespace
}  // namespace orvo::edtest
