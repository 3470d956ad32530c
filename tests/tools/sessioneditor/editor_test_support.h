// Driving the real editor window in-process: the window and a scratch folder per test, widgets
// by object name, and the modal boxes and dialogs the window shows, answered as a user would.
//
//   Boxes boxes;
//   boxes.Run([&] { Click(W<QPushButton>("Button1")); }, {Type("new one")});
//   EXPECT_EQ(boxes.Shown(), (std::vector<Box>{Input(...)}));
//
// Every modal widget that shows while `Run` runs is recorded and answered with the next scripted
// answer, or by default with its escape button (OK for a message, Cancel or No for a question)
// or Cancel for a dialog. A box is found by polling, since a file dialog is not up yet when a
// zero timer fires; a box that never closes fails the test after a time limit.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <orvo/tools/sessioneditor/main_form.h>

class QFileDialog;

namespace orvo::edtest {

// One box or dialog as it showed.
struct Box {
  std::string kind;   // "message", "error", "question", "input", "open", "save", "dialog"
  std::string title;
  std::string text;   // a box's text, an input dialog's prompt, a file dialog's filters (";;")
  std::vector<std::string> buttons;  // of a message box, in Qt's order; a file dialog: its default suffix
  bool operator==(const Box&) const = default;
};
void PrintTo(const Box& b, std::ostream* os);

// The boxes of the window as the tests expect them.
Box Message(std::string text);  // "ORVOSessionEditor", OK
Box Error(std::string text);
Box Question(std::string text, std::vector<std::string> buttons);
Box SaveChanges();  // "Save changes ?" with Yes, No and Cancel
Box Input();        // the Add dialog
Box OpenDialog();
Box SaveDialog();

using Answer = std::function<void(QWidget*)>;
Answer Press(QMessageBox::StandardButton button);
Answer Type(std::string text);  // an input dialog: the text typed, then OK
Answer Cancel();                // any dialog
// A file dialog: the name typed into its name field, then its accept button. `chosen` runs when
// the dialog has taken the name, before the window goes on with it.
Answer Choose(std::string path, std::function<void()> chosen = {});

class Boxes {
 public:
  // Runs `action`, then lets queued work run, answering every box that shows.
  void Run(const std::function<void()>& action, std::vector<Answer> answers = {});
  const std::vector<Box>& Shown() const { return shown_; }
  // The texts of the boxes shown, for tables that compare only those.
  std::vector<std::string> Texts() const;

 private:
  void Poll();
  std::vector<Box> shown_;
  std::vector<Answer> answers_;
  size_t next_ = 0;
  QPointer<QWidget> current_;
  int ticksOnCurrent_ = 0;
};

// Types the text into the widget key by key (characters beyond ASCII as key events' text).
void TypeText(QWidget* w, const std::string& text);

// Lets queued events (a section switch by the user) run.
void Settle();

// The window and a scratch folder per test.
class EditorTest : public ::testing::Test {
 public:
  static void WriteFile(const std::string& path, const std::string& bytes);
  static std::string ReadFile(const std::string& path);
  static bool Exists(const std::string& path);

 protected:
  void SetUp() override;
  void TearDown() override;
  // A new window in place of the old one (the scratch folder stays), for the rows of a table.
  void Restart();

  TMainForm& form() { return *form_; }
  template <class T>
  T* W(const char* name) const {
    T* w = form_->findChild<T*>(QString::fromUtf8(name));
    if (!w) ADD_FAILURE() << "no widget " << name;
    return w;
  }
  QLineEdit* Line(const char* name) const { return W<QLineEdit>(name); }
  QPlainTextEdit* Token() const { return W<QPlainTextEdit>("TokenEdit"); }
  QAction* Act(const char* name) const { return W<QAction>(name); }
  std::string BannerText() const;
  std::vector<std::string> ListEntries() const;
  int SelectedRow() const;

  // A user's actions.
  void Click(QWidget* w);
  void Trigger(const char* action);  // through the action, as its menu item and tool button do
  // Gives the widget the keyboard focus in the active window (the offscreen platform does not
  // hand the activation back to the window when a box closes).
  void Focus(QWidget* w);
  void TypeInto(QLineEdit* edit, const std::string& text);  // replaces the text by typing
  void SelectSection(const std::string& name);            // a click on the list entry
  void ShowSecrets(bool shown);
  // Through the window's commands.
  void Open(const std::string& path, std::vector<Answer> more = {});
  void SaveAs(const std::string& path, std::vector<Answer> more = {});
  // Closes the window; true when it closed.
  bool CloseWindow(std::vector<Answer> answers = {});

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string DocText() const;

  Boxes boxes;
  std::string dir_;
  std::unique_ptr<TMainForm> form_;
};

// The corpus folder of the repository's neighbour, or "" when it is absent.
std::string CorpusFile(const std::string& relative);

}  // namespace orvo::edtest
