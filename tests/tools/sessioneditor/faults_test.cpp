// What the editor does where careless handling would lose or damage data: unsaved changes on
// close, New, Open and Delete; a bad site id; section names and values that would break the file;
// files that cannot be opened or written; secrets of another key file; masked secrets.
#include <sys/stat.h>

#include <QClipboard>
#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>
#include <QPushButton>
#include <QStackedWidget>
#include <QWindow>

#include <orvo/base/session/credential_protect.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/platform/rtl/inifile.h>
#include "tests/support/http_test_server.h"
#include "tests/tools/sessioneditor/editor_test_support.h"

namespace orvo::edtest {
namespace {

using QMB = QMessageBox;

// Adds one fixed document path in the scratch folder to the window fixture, so a test can write a
// file, open it through the window and later read the same path back from disk.
class Faults : public EditorTest {
 protected:
  std::string CaseFile() const { return Path("case.ini"); }
  // Call it while the window has no unsaved changes. A test that has some triggers FileOpen1
  // itself, with an answer for the save question ahead of the one for the file dialog.
  void OpenCase(const std::string& text) {
    WriteFile(CaseFile(), text);
    Open(CaseFile());
  }
  QPushButton* Button(const char* name) const { return W<QPushButton>(name); }
};

// Closing with unsaved changes, by Exit, the close box or the system: the window closes only
// when nothing is lost.
TEST_F(Faults, ClosingWithUnsavedChanges) {
  // Answers and boxes pair up by position: the first answer goes to the save question, the second,
  // if there is one, to the Save As dialog that a document without a file name needs.
  const struct {
    const char* name;
    bool named;  // the document was opened from a file
    // Reports whether the window closed. Triggering an action returns nothing, so the Exit row
    // reads the visibility instead, while the other rows pass on the result of close().
    std::function<bool(TMainForm&)> close;
    std::vector<Answer> answers;
    std::vector<Box> boxes;
    bool closed;
    // Closing with No leaves the flag set: the changes are dropped with the window, not marked as
    // saved.
    bool changedAfter;        // the flag afterwards
    const char* devIdOnDisk;  // nullptr: no file at the save-as path
  } rows[] = {
      {"Exit, Yes: saved", true, [](TMainForm& f) { f.findChild<QAction*>("FileExit1")->trigger(); return !f.isVisible(); },
       {Press(QMB::Yes)}, {SaveChanges()}, true, false, "typed"},
      {"close box, Yes, no file name: saved as", false, [](TMainForm& f) { return f.close(); },
       {Press(QMB::Yes), Choose(Path("saved.ini"))}, {SaveChanges(), SaveDialog()}, true, false, "typed"},
      {"system close, No: closed, nothing written", true, [](TMainForm& f) { return f.windowHandle()->close(); },
       {Press(QMB::No)}, {SaveChanges()}, true, true, "on disk"},
      {"Cancel: stays open", true, [](TMainForm& f) { return f.close(); }, {Press(QMB::Cancel)}, {SaveChanges()}, false,
       true, "on disk"},
      {"Yes, Save As cancelled: stays open", false, [](TMainForm& f) { return f.close(); },
       {Press(QMB::Yes), Cancel()}, {SaveChanges(), SaveDialog()}, false, true, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Restart();
    // Restart keeps the scratch folder, so the file saved by the second row would still be there
    // for the last row, which expects none.
    std::filesystem::remove(Path("saved.ini"));
    if (r.named) OpenCase("[EBAYSESSION]\nDevID=on disk\n");
    // The edit sets the Save flag, without which closing would ask nothing. The rows that opened
    // no file type into a document that has no file name yet.
    TypeInto(Line("DevIdEdit"), "typed");
    bool closed = false;
    // The close call is held up by the modal box while Run answers it, so its result comes out
    // through a captured variable.
    boxes.Run([&] { closed = r.close(form()); }, r.answers);
    EXPECT_EQ(boxes.Shown(), r.boxes);
    EXPECT_EQ(closed, r.closed);
    EXPECT_EQ(form().isVisible(), !r.closed);
    EXPECT_EQ(form().Save, r.changedAfter);
    const std::string file = r.named ? CaseFile() : Path("saved.ini");
    if (r.devIdOnDisk) {
      // A separate TMemIniFile reads what is on disk, not the document the window holds. The
      // default "?" tells a missing key from an empty value.
      TMemIniFile disk(file);
      EXPECT_EQ(disk.ReadString("EBAYSESSION", "DevID", "?"), r.devIdOnDisk);
    } else {
      EXPECT_FALSE(Exists(file));
    }
  }
}

// A save that fails in the close flow keeps the window open with the flag set; a failed Save
// As keeps the previous file name.
TEST_F(Faults, AFailedWriteKeepsTheWindowTheFlagAndTheFileName) {
  // The folders in this path do not exist, so the write fails whatever rights the user running the
  // test has.
  const std::string nowhere = Path("no/such/folder/x.ini");
  TypeInto(Line("DevIdEdit"), "typed");
  // Starts as the value the test rejects, so a close that never ran cannot pass for one that was
  // refused.
  bool closed = true;
  boxes.Run([&] { closed = form().close(); }, {Press(QMB::Yes), Choose(nowhere)});
  // The save question, the Save As dialog and the error, in that order. This has to be an ASSERT
  // because the next lines index the third box. The error has no scripted answer and is closed by
  // its default button.
  ASSERT_EQ(boxes.Shown().size(), 3u);
  EXPECT_EQ(boxes.Shown()[2].kind, "error");
  EXPECT_NE(boxes.Shown()[2].text.find(nowhere), std::string::npos) << boxes.Shown()[2].text;
  EXPECT_FALSE(closed);
  EXPECT_TRUE(form().isVisible());
  EXPECT_TRUE(form().Save);
  // The path that failed must not become the document's name. Without a name Save has nowhere to
  // write, so its action stays disabled.
  EXPECT_EQ(form().Mif->FileName(), "");
  EXPECT_FALSE(Act("FileSave1")->isEnabled());
  EXPECT_FALSE(Exists(nowhere));

  // The same with a named document: Save As elsewhere fails, the old name stays for Save.
  WriteFile(CaseFile(), "[EBAYSESSION]\nDevID=on disk\n");
  // The failed save left the first edit unsaved, so opening asks first, and No drops that edit.
  // OpenCase would give no answer for this question.
  boxes.Run([&] { Trigger("FileOpen1"); }, {Press(QMB::No), Choose(CaseFile())});
  TypeInto(Line("DevIdEdit"), "typed again");
  // The extra answer closes the error box that follows the file dialog.
  SaveAs(nowhere, {Cancel()});
  EXPECT_EQ(boxes.Shown().back().kind, "error");
  EXPECT_EQ(form().Mif->FileName(), CaseFile());
  EXPECT_TRUE(form().Save);
  // Save goes to the old name without a dialog. Had the failed Save As replaced the name, this
  // would fail again and show an error.
  boxes.Run([&] { Trigger("FileSave1"); });
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(TMemIniFile(CaseFile()).ReadString("EBAYSESSION", "DevID", ""), "typed again");
}

// New, Open and a Delete that empties the list ask first while there are unsaved changes.
TEST_F(Faults, NewOpenAndDeletingTheLastSectionAskFirst) {
  const std::string other = Path("other.ini");
  WriteFile(other, "[OTHER]\nDevID=other\n");
  const struct {
    const char* name;
    const char* command;  // "new", "open", "delete"
    QMB::StandardButton answer;
    std::vector<Box> boxes;
    // "EBAYSESSION" is the section of a new document and "A" the old one left in place. It is
    // empty when the delete is confirmed but the save question cancelled: the section is gone and
    // no new document has taken its place.
    const char* banner;       // afterwards
    // nullptr stands for an empty file: the only section was removed before the save question, so
    // Yes saves a document without sections.
    const char* devIdOnDisk;  // of the case file afterwards
  } rows[] = {
      {"New, Yes", "new", QMB::Yes, {SaveChanges()}, "EBAYSESSION", "typed"},
      {"New, No", "new", QMB::No, {SaveChanges()}, "EBAYSESSION", "on disk"},
      {"New, Cancel", "new", QMB::Cancel, {SaveChanges()}, "A", "on disk"},
      {"Open, Yes", "open", QMB::Yes, {SaveChanges(), OpenDialog()}, "OTHER", "typed"},
      {"Open, No", "open", QMB::No, {SaveChanges(), OpenDialog()}, "OTHER", "on disk"},
      {"Open, Cancel", "open", QMB::Cancel, {SaveChanges()}, "A", "on disk"},
      {"Delete, Yes", "delete", QMB::Yes, {Question("Delete section \"A\" ?", {"Yes", "No"}), SaveChanges()},
       "EBAYSESSION", nullptr},
      {"Delete, No", "delete", QMB::No, {Question("Delete section \"A\" ?", {"Yes", "No"}), SaveChanges()},
       "EBAYSESSION", "on disk"},
      {"Delete, Cancel", "delete", QMB::Cancel, {Question("Delete section \"A\" ?", {"Yes", "No"}), SaveChanges()}, "",
       "on disk"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Restart();
    OpenCase("[A]\nDevID=on disk\n");
    TypeInto(Line("DevIdEdit"), "typed");
    const std::string command = r.command;
    std::vector<Answer> answers;
    // Delete asks twice. This Yes confirms the deletion itself, and the row's own answer then goes
    // to the save question.
    if (command == "delete") answers.push_back(Press(QMB::Yes));
    answers.push_back(Press(r.answer));
    // Cancel at the save question ends the command before the file dialog shows, so a path is
    // scripted only for Yes and No.
    if (command == "open" && r.answer != QMB::Cancel) answers.push_back(Choose(other));
    boxes.Run(
        [&] {
          if (command == "new") Trigger("FileNew1");
          if (command == "open") Trigger("FileOpen1");
          if (command == "delete") Click(Button("Button2"));
        },
        answers);
    EXPECT_EQ(boxes.Shown(), r.boxes);
    EXPECT_EQ(BannerText(), r.banner);
    const bool stopped = r.answer == QMB::Cancel;
    // After Yes or No the window holds a new or freshly opened document with the flag clear. Only
    // Cancel leaves the changes pending.
    EXPECT_EQ(form().Save, stopped);
    // A cancelled New or Open must keep the typed text. After a delete the section that held it is
    // already gone, so there is nothing to compare.
    if (stopped && command != "delete") {
      EXPECT_EQ(Line("DevIdEdit")->text().toStdString(), "typed");
    }
    TMemIniFile disk(CaseFile());
    if (r.devIdOnDisk)
      EXPECT_EQ(disk.ReadString("A", "DevID", "?"), r.devIdOnDisk);
    else
      EXPECT_EQ(ReadFile(CaseFile()), "") << "the document held no section when it was saved";
  }
}

// A site id that is no whole number stops every operation that writes the section, before
// anything is written.
TEST_F(Faults, ABadSiteIdStopsEveryOperationThatWritesTheSection) {
  // All service URLs in the file below point to this local server, so a request sent in spite of
  // the bad site id would show in its count.
  testing::HttpTestServer server;
  const Box bad = Error("'12a' is not a valid integer value");
  const struct {
    const char* name;
    // The widgets are looked up when the function runs, so each row acts on the window its own
    // Restart made, not on the one present when the table was built.
    std::function<void()> act;
    std::vector<Answer> answers;
    std::vector<Box> boxes;
  } rows[] = {
      {"switch", [&] { SelectSection("B"); }, {}, {bad}},
      {"Save", [&] { Trigger("FileSave1"); }, {}, {bad}},
      {"Save As", [&] { Trigger("FileSaveAs1"); }, {Choose(Path("elsewhere.ini"))}, {SaveDialog(), bad}},
      {"Add", [&] { Click(Button("Button1")); }, {}, {bad}},
      {"Trading", [&] { Click(Button("Button6")); }, {}, {bad}},
      {"Finding", [&] { Click(Button("Button3")); }, {}, {bad}},
      {"Product / Meta", [&] { Click(Button("Button4")); }, {}, {bad}},
      {"Merchandising", [&] { Click(Button("Button7")); }, {}, {bad}},
      {"close", [&] { form().close(); }, {Press(QMB::Yes)}, {SaveChanges(), bad}},
  };
  const std::string file = "[A]\nDevID=a\nAppID=a\nCertID=c\nGlobalID=EBAY-MOTOR\nTradingURL=" + server.Url("/api") +
                           "\nEPSURL=" + server.Url("/eps") + "\nFindingURL=" + server.Url("/finding") +
                           "\nProductURL=" + server.Url("/product") + "\nProductMetaURL=" + server.Url("/meta") +
                           "\nMerchandisingURL=" + server.Url("/merchandising") + "\nSiteID=3\n[B]\nDevID=b\n";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Restart();
    OpenCase(file);
    // A valid edit next to the bad one. If DevID were written before the site id is checked, the
    // document would change even though the operation stops.
    TypeInto(Line("DevIdEdit"), "typed");
    TypeInto(Line("SiteIdEdit"), "12a");
    // Taken after the typing and before the action: the edits are still only in the fields, so any
    // difference later means that the action wrote part of the section.
    const std::string doc = DocText();
    boxes.Run(r.act, r.answers);
    EXPECT_EQ(boxes.Shown(), r.boxes);
    EXPECT_EQ(DocText(), doc) << "nothing of the section was written";
    EXPECT_EQ(ReadFile(CaseFile()), file);
    EXPECT_FALSE(Exists(Path("elsewhere.ini")));
    EXPECT_EQ(BannerText(), "A");
    // This matters for the switch row: the click moves the selection to B in row 1, and the
    // refusal has to move it back to row 0.
    EXPECT_EQ(SelectedRow(), 0) << "the selection is back on the section shown";
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(form().Save);
    EXPECT_EQ(server.RequestCount(), 0u);
  }
  // Signs, blanks around the number and hexadecimal digits are whole numbers.
  for (const char* good : {" -5 ", "+7", "0x1F"}) {
    // Continues in the window of the last row, which stayed open with "12a" in the field.
    // Correcting the number is enough to make Save work again.
    TypeInto(Line("SiteIdEdit"), good);
    boxes.Run([&] { Trigger("FileSave1"); });
    EXPECT_TRUE(boxes.Shown().empty()) << good;
  }
  // Each save overwrites the one before, so the file holds the last value, 0x1F, written in
  // decimal: 1 * 16 + 15 = 31.
  EXPECT_EQ(TMemIniFile(CaseFile()).ReadString("A", "SiteID", ""), "31");
}

// A section name is written between brackets on a line of its own, so a bracket or line break
// inside it would change how the file reads back. A refused name must leave the list, the banner
// and the document as they were.
TEST_F(Faults, SectionNamesThatWouldBreakTheFileAreRefused) {
  const std::string holds =
      "A section name cannot hold \"[\", \"]\", line breaks or other control characters. Nothing was added.";
  const struct {
    const char* typed;
    std::string message;
  } rows[] = {
      {"A]B", holds},
      {"[X", holds},
      {"one\ntwo", holds},
      {"tab\there", holds},
      {"   ", "A section name cannot be empty. Nothing was added."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    const std::string doc = DocText();
    // Only the input dialog is scripted; the message that refuses the name gets the default OK.
    boxes.Run([&] { Click(Button("Button1")); }, {Type(r.typed)});
    EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Input(), Message(r.message)}));
    EXPECT_EQ(ListEntries(), (std::vector<std::string>{"EBAYSESSION"}));
    EXPECT_EQ(BannerText(), "EBAYSESSION");
    EXPECT_EQ(DocText().find(r.typed), std::string::npos);
  }
  // Cancel adds nothing and says nothing.
  boxes.Run([&] { Click(Button("Button1")); }, {Cancel()});
  EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Input()}));
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"EBAYSESSION"}));
}

// No value can add a line, a key or a section to the file; the token keeps its line breaks
// inside its protected form.
TEST_F(Faults, LineBreaksInValuesNeverReachTheFile) {
  ShowSecrets(true);
  // Written as it stands, this text would end the value after "first", start a section INJECTED
  // and give it a DevID. With the line breaks taken out it becomes the single value
  // "first[INJECTED]DevID=evil".
  QApplication::clipboard()->setText(QStringLiteral("first\r\n[INJECTED]\r\nDevID=evil"));
  // The paste action names no target, so the keyboard focus decides which field receives the text.
  Focus(Line("AppIdEdit"));
  Trigger("EditPaste1");
  EXPECT_NE(Line("AppIdEdit")->text().indexOf(u'\n'), -1) << "the field holds what was pasted";
  Focus(Line("CertIdEdit"));
  Trigger("EditPaste1");
  Token()->setPlainText(QStringLiteral("token\nwith\r\nbreaks"));
  SaveAs(Path("breaks.ini"));
  EXPECT_EQ(boxes.Shown(), (std::vector<Box>{SaveDialog()}));
  const std::string text = ReadFile(Path("breaks.ini"));
  // The count is exact, so a break that got through from any value would raise it, even one that
  // formed no valid key or section.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23) << text;
  EXPECT_EQ(text.find("\r"), std::string::npos);
  TMemIniFile ini(Path("breaks.ini"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"EBAYSESSION"}));
  EXPECT_EQ(ini.ReadString("EBAYSESSION", "AppID", ""), "first[INJECTED]DevID=evil");
  // Present and empty: neither "evil" from the pasted text nor the "?" of a missing key.
  EXPECT_EQ(ini.ReadString("EBAYSESSION", "DevID", "?"), "");
  // CertID and Token are stored in protected form, so they are read through the session class,
  // which turns them back into clear text. A plain ReadString would return the stored form.
  TeBaySession store(nullptr);
  store.LoadFromINI(Path("breaks.ini"), "EBAYSESSION");
  EXPECT_EQ(store.getCertID(), "first[INJECTED]DevID=evil");
  // Compared with the editor's text, not with the literal set above, because QPlainTextEdit turns
  // "\r\n" into a single "\n".
  EXPECT_EQ(store.getToken(), Token()->toPlainText().toStdString());
  EXPECT_NE(store.getToken().find('\n'), std::string::npos);
}

// The file holds section B twice, as [B] and [b]. Names match without regard to case, so the list
// shows one entry and deleting it has to remove both blocks.
TEST_F(Faults, DeleteRemovesTheSectionFromTheDocument) {
  OpenCase("[A]\nDevID=a\n[B]\nDevID=b\n[C]\nDevID=c\n[b]\nDevID=second block\n");
  boxes.Run([&] { SelectSection("B"); });
  boxes.Run([&] { Click(Button("Button2")); }, {Press(QMB::No)});
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"A", "B", "C"})) << "No keeps it";

  // The section shown: the first remaining one is loaded, so nothing of it can be written back.
  TypeInto(Line("DevIdEdit"), "b edited");
  // Sections A and C remain, so no save question follows the confirmation, although the edit just
  // typed is unsaved. Loading A replaces the fields, and "b edited" is dropped with its section.
  boxes.Run([&] { Click(Button("Button2")); }, {Press(QMB::Yes)});
  EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Question("Delete section \"B\" ?", {"Yes", "No"})}));
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(BannerText(), "A");
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(Line("DevIdEdit")->text().toStdString(), "a");

  // Another section than the one shown (selected by the program here): the banner and the
  // fields stay.
  form().Save = false;
  TypeInto(Line("DevIdEdit"), "a edited");
  // Cleared again after the typing, so the flag checked below can only come from the deletion.
  form().Save = false;
  {
    // With its signals on, the list would report the new row and the window would switch to C.
    // Blocked, C is selected while A is still shown. The block ends with the scope, before the
    // click on Delete.
    QSignalBlocker quiet(W<QListWidget>("lbSection"));
    W<QListWidget>("lbSection")->setCurrentRow(1);
  }
  boxes.Run([&] { Click(Button("Button2")); }, {Press(QMB::Yes)});
  EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Question("Delete section \"C\" ?", {"Yes", "No"})}));
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(BannerText(), "A");
  EXPECT_EQ(Line("DevIdEdit")->text().toStdString(), "a edited");
  EXPECT_TRUE(form().Save) << "a deletion is an unsaved change";

  boxes.Run([&] { Trigger("FileSave1"); });
  const std::string text = ReadFile(CaseFile());
  for (const char* gone : {"[B]", "[b]", "[C]", "b edited"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  // Searching backwards from position 0 can match only at the start, so this tests that the file
  // begins with section A and its edited DevID.
  EXPECT_EQ(text.rfind("[A]\nDevID=a edited\n", 0), 0u) << text;
  Restart();
  Open(CaseFile());
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"A"}));

  // With nothing selected, Delete does nothing.
  {
    QSignalBlocker quiet(W<QListWidget>("lbSection"));
    // Qt keeps the current item when the selection is cleared, so Delete has to go by what is
    // selected, not by the current row.
    W<QListWidget>("lbSection")->clearSelection();
  }
  boxes.Run([&] { Click(Button("Button2")); });
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"A"}));
}

// A file that cannot be opened leaves the document open before it as it was.
TEST_F(Faults, AFileThatCannotBeOpenedLeavesThePreviousDocument) {
  OpenCase("[KEEP]\nDevID=kept\n");
  TypeInto(Line("AppIdEdit"), "unsaved");
  const std::string doc = DocText();
  std::string utf16 = "\xFF\xFE";
  // Little-endian UTF-16 after the FF FE mark: each ASCII character is followed by a zero byte, so
  // 'A' becomes 41 00. The braces build a string of these two characters.
  for (char c : std::string("[A]\r\nDevID=x\r\n")) utf16 += std::string{c, '\0'};
  // E9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, and the line break
  // after it cannot continue one.
  WriteFile(Path("latin1.ini"), "[A]\nDevID=caf\xE9\n");
  WriteFile(Path("utf16.ini"), utf16);
  const std::string late = Path("late.ini");
  const struct {
    const char* name;
    Answer choose;
    std::string reason;
  } rows[] = {
      {"not UTF-8", Choose(Path("latin1.ini")), "The file \"" + Path("latin1.ini") + "\" is not UTF-8 text."},
      {"UTF-16", Choose(Path("utf16.ini")), "The file \"" + Path("utf16.ini") + "\" is not UTF-8 text."},
      // The dialog takes only files; a folder put in the file's place meanwhile is refused too.
      {"a folder", Choose(late, [late] { ::mkdir(late.c_str(), 0755); }),
       "Cannot open file \"" + late + "\". Is a directory."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // No gives up saving, yet the edit must survive: the old document may go only once the new
    // file has been read. The rows share one window, so each also relies on the failure before it
    // having changed nothing.
    boxes.Run([&] { Trigger("FileOpen1"); }, {Press(QMB::No), r.choose});
    ASSERT_EQ(boxes.Shown().size(), 3u);
    EXPECT_EQ(boxes.Shown()[2], Error(r.reason + " The file was not opened."));
    EXPECT_EQ(DocText(), doc);
    EXPECT_EQ(form().Mif->FileName(), CaseFile());
    EXPECT_EQ(BannerText(), "KEEP");
    EXPECT_EQ(Line("AppIdEdit")->text().toStdString(), "unsaved");
    EXPECT_TRUE(form().Save);
  }
}

// Secrets protected under another key file: the fields stay empty, a message says why, and the
// stored values survive a save until a new value is typed.
TEST_F(Faults, SecretsOfAnotherKeyFileAreKeptAsStored) {
  ProtectSecret("make sure this user's key file exists");
  // The section is written while this key file is set, and the setting is changed back before the
  // window opens the file. CertID and Token are therefore protected under a key the window does
  // not read with; DevID is stored in clear.
  SetCredentialKeyFile(Path("other.key"));
  {
    TeBaySession s(nullptr);
    s.setDevID("dev");
    s.setCertID("their cert");
    s.setToken("their token");
    s.SaveToINI(CaseFile(), "THEIRS");
  }
  SetCredentialKeyFile("");
  // Loaded before the window saves and kept in memory, so the original stored values remain for
  // comparison after the file is rewritten.
  TMemIniFile before(CaseFile());
  // Returns the value as it stands in the file, still protected. Equal strings mean the stored
  // form was carried over untouched.
  auto stored = [](TMemIniFile& ini, const char* key) { return ini.ReadString("THEIRS", key, ""); };

  Open(CaseFile(), {Cancel()});
  ASSERT_EQ(boxes.Shown().size(), 2u);
  const std::string message = boxes.Shown()[1].text;
  EXPECT_EQ(boxes.Shown()[1].kind, "message");
  EXPECT_EQ(message.rfind("Section \"THEIRS\": a protected value cannot be read here.\nCertID does not decrypt with "
                          "the key file " + CredentialKeyFile(), 0),
            0u)
      << message;
  EXPECT_NE(message.find("\nToken does not decrypt with the key file"), std::string::npos) << message;
  EXPECT_NE(message.find("needs the key file it was written with"), std::string::npos) << message;
  ShowSecrets(true);
  EXPECT_EQ(Line("CertIdEdit")->text().toStdString(), "");
  EXPECT_EQ(Token()->toPlainText().toStdString(), "");
  EXPECT_EQ(Line("DevIdEdit")->text().toStdString(), "dev");

  // An edit elsewhere in the section makes Save write it while CertID and Token are empty on
  // screen. Those empty fields must not replace the stored values.
  TypeInto(Line("DevIdEdit"), "dev edited");
  boxes.Run([&] { Trigger("FileSave1"); });
  TMemIniFile saved(CaseFile());
  EXPECT_EQ(stored(saved, "CertID"), stored(before, "CertID"));
  EXPECT_EQ(stored(saved, "Token"), stored(before, "Token"));
  EXPECT_EQ(stored(saved, "DevID"), "dev edited");

  // A value typed replaces the stored one; the other stays as stored.
  TypeInto(Line("CertIdEdit"), "my cert");
  boxes.Run([&] { Trigger("FileSave1"); });
  TMemIniFile replaced(CaseFile());
  EXPECT_NE(stored(replaced, "CertID"), stored(before, "CertID"));
  EXPECT_EQ(stored(replaced, "Token"), stored(before, "Token"));
  std::string clear;
  // Decrypting succeeds with the key file now in use, so the new value was protected under this
  // user's key and not under the one the section came with.
  EXPECT_TRUE(UnprotectSecret(stored(replaced, "CertID"), clear));
  EXPECT_EQ(clear, "my cert");
}

// CertID and Token are masked until shown; masking changes no value, no flag and no file.
TEST_F(Faults, MaskedSecretsGiveNothingAway) {
  // The secrets stand in the file in clear, and the window loads them as they are, so the text
  // expected in the fields is known.
  WriteFile(CaseFile(), "[S]\nCertID=cert-clear\nToken=token-clear\n");
  Open(CaseFile());
  QLineEdit* cert = Line("CertIdEdit");
  auto* mask = W<QPlainTextEdit>("TokenMask");
  // displayText() is what the field draws and text() what it holds, so masking changes the first
  // and leaves the second alone. The token has a separate widget shown in its place.
  EXPECT_NE(cert->displayText().toStdString(), "cert-clear");
  EXPECT_FALSE(Token()->isVisible());
  EXPECT_TRUE(mask->isVisible());
  EXPECT_EQ(mask->toPlainText().indexOf(QStringLiteral("token")), -1);
  EXPECT_FALSE(mask->toPlainText().isEmpty()) << "a token is there";

  QClipboard* clipboard = QApplication::clipboard();
  // A marker: if it is still on the clipboard later, none of the copy and cut attempts put
  // anything there.
  clipboard->setText(QStringLiteral("before"));
  Focus(cert);
  cert->selectAll();
  Trigger("EditCopy1");
  Trigger("EditCut1");
  // The shortcuts reach the field directly as key events, a separate route from the menu actions
  // above, so both have to be blocked.
  QTest::keyClick(cert, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(cert, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text().toStdString(), "before");
  EXPECT_EQ(cert->text().toStdString(), "cert-clear") << "a cut that copies nothing loses nothing";
  // A QPlainTextEdit receives its mouse events through the viewport. The click tries to give the
  // mask the focus, which it must not take.
  QTest::mouseClick(mask->viewport(), Qt::LeftButton);
  QTest::keyClick(mask, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(mask, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text().toStdString(), "before");
  EXPECT_NE(QApplication::focusWidget(), mask);
  EXPECT_FALSE(form().Save);

  const std::string doc = DocText();
  ShowSecrets(true);
  EXPECT_EQ(cert->displayText().toStdString(), "cert-clear");
  EXPECT_TRUE(Token()->isVisible());
  EXPECT_EQ(Token()->toPlainText().toStdString(), "token-clear");
  ShowSecrets(false);
  EXPECT_NE(cert->displayText().toStdString(), "cert-clear");
  // Showing and hiding are compared with the document from before both, so neither step may write
  // a field back or set the flag.
  EXPECT_EQ(DocText(), doc);
  EXPECT_FALSE(form().Save);
  // Typing into the masked CertID works.
  TypeInto(cert, "typed-cert");
  // TypeInto replaces the whole text, so masking stops copying out of the field but not entering a
  // new value, and this time the flag is set.
  EXPECT_EQ(cert->text().toStdString(), "typed-cert");
  EXPECT_TRUE(form().Save);
}

}  // namespace
}  // namespace orvo::edtest
