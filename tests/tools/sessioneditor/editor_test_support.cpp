/*
 * Drives the editor's real window with simulated clicks and keys, and answers the modal boxes it
 * opens from a script. Boxes::Run starts a timer, performs an action and lets Poll record each box
 * as a Box and hand it to the next Answer, so answers must be listed in the order the boxes
 * appear. Tests then compare the recorded boxes with expected ones built by helpers such as
 * Question or OpenDialog. EditorTest gives each test a scratch folder and a fresh window, and its
 * Open, SaveAs and CloseWindow put their actions through Boxes::Run.
 */
#include "tests/tools/sessioneditor/editor_test_support.h"

#include <stdlib.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <orvo/platform/rtl/inifile.h>
#include <orvo/tools/sessioneditor/main_form.h>

namespace orvo::edtest {

// GoogleTest finds this overload by argument lookup and uses it in failure messages; Boxes::Run
// also calls it to list what was shown.
void PrintTo(const Box& b, std::ostream* os) {
  *os << "{" << b.kind << " \"" << b.title << "\" \"" << b.text << "\" [";
  for (size_t k = 0; k < b.buttons.size(); ++k) *os << (k ? " " : "") << b.buttons[k];
  *os << "]}";
}

Box Message(std::string text) { return {"message", kMessageTitle, std::move(text), {"OK"}}; }
Box Error(std::string text) { return {"error", kMessageTitle, std::move(text), {"OK"}}; }
// List the buttons in the order Describe reports them, which is OK, Yes, No, Cancel, whatever
// their place on screen.
Box Question(std::string text, std::vector<std::string> buttons) {
  return {"question", kConfirmTitle, std::move(text), std::move(buttons)};
}
Box SaveChanges() { return Question(kSaveQuestion, {"Yes", "No", "Cancel"}); }
Box Input() { return {"input", kInputCaption, kInputPrompt, {"OK", "Cancel"}}; }
// For file dialogs the text field carries the name filters joined by ";;", and the buttons field
// carries the default suffix instead of captions.
Box OpenDialog() { return {"open", "Open", "Ini fils (*.ini);;All files (*.*)", {"ini"}}; }
Box SaveDialog() { return {"save", "Save As", "Ini fils (*.ini);;All files (*.*)", {""}}; }

namespace {

// Drops the mnemonic marks, so "&Cancel" compares equal to "Cancel".
std::string Plain(QString s) { return s.remove(u'&').toStdString(); }

Box Describe(QWidget* w) {
  Box b;
  b.title = w->windowTitle().toStdString();
  if (auto* m = qobject_cast<QMessageBox*>(w)) {
    switch (m->icon()) {
      case QMessageBox::NoIcon: b.kind = "message"; break;
      case QMessageBox::Critical: b.kind = "error"; break;
      case QMessageBox::Question: b.kind = "question"; break;
      default: b.kind = "box"; break;
    }
    b.text = m->text().toStdString();
    const std::pair<QMessageBox::StandardButton, const char*> known[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}, {QMessageBox::Cancel, "Cancel"}};
    for (const auto& [button, name] : known)
      if (m->button(button)) b.buttons.push_back(name);
    // A button outside the table must not go unnoticed: Yes, No and Help give three buttons but
    // two names, so a marker is added and the comparison fails.
    if (static_cast<size_t>(m->buttons().size()) != b.buttons.size()) b.buttons.push_back("<other buttons>");
  } else if (auto* i = qobject_cast<QInputDialog*>(w)) {
    b.kind = "input";
    b.text = i->labelText().toStdString();
    b.buttons = {Plain(i->okButtonText()), Plain(i->cancelButtonText())};
  } else if (auto* f = qobject_cast<QFileDialog*>(w)) {
    b.kind = f->acceptMode() == QFileDialog::AcceptOpen ? "open" : "save";
    b.text = f->nameFilters().join(QStringLiteral(";;")).toStdString();
    b.buttons = {f->defaultSuffix().toStdString()};
    // Choose works on the child widgets of Qt's own dialog, so a dialog that may go native is
    // marked as different.
    if (!f->testOption(QFileDialog::DontUseNativeDialog)) b.buttons.push_back("<native>");
  } else {
    b.kind = "dialog";
  }
  return b;
}

// Gets rid of a box without a scripted answer. A message box is left by clicking its escape
// button, else its default button, else its first one; other dialogs are rejected and plain
// widgets closed.
void DefaultAnswer(QWidget* w) {
  if (auto* m = qobject_cast<QMessageBox*>(w)) {
    QAbstractButton* b = m->escapeButton();
    if (!b) b = m->defaultButton();
    if (!b && !m->buttons().isEmpty()) b = m->buttons().first();
    if (b) {
      QTest::mouseClick(b, Qt::LeftButton);
      return;
    }
  }
  if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  else w->close();
}

bool HasControl(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

}  // namespace

// The returned function runs later, from Poll, so it holds the button by value. On a mismatch it
// still closes the box, because the action under test is blocked until the box goes away.
Answer Press(QMessageBox::StandardButton button) {
  return [button](QWidget* w) {
    auto* m = qobject_cast<QMessageBox*>(w);
    if (!m || !m->button(button)) {
      ADD_FAILURE() << "the box has no such button";
      DefaultAnswer(w);
      return;
    }
    QTest::mouseClick(m->button(button), Qt::LeftButton);
  };
}

Answer Type(std::string text) {
  return [text](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    QLineEdit* edit = d ? d->findChild<QLineEdit*>() : nullptr;
    auto* buttons = d ? d->findChild<QDialogButtonBox*>() : nullptr;
    if (!edit || !buttons) {
      ADD_FAILURE() << "not an input dialog";
      DefaultAnswer(w);
      return;
    }
    // The field is not cleared first, so the text goes in at the cursor or over a selection.
    edit->setFocus();
    if (HasControl(text)) {  // line breaks and tabs come in by pasting
      QApplication::clipboard()->setText(QString::fromStdString(text));
      edit->paste();
    } else {
      TypeText(edit, text);
    }
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  };
}

Answer Cancel() { return [](QWidget* w) { DefaultAnswer(w); }; }

// The two object names belong to Qt's own file dialog. The optional chosen callback runs once,
// when the dialog reports the selected file, so it must be connected before the accept button is
// clicked.
Answer Choose(std::string path, std::function<void()> chosen) {
  return [path, chosen](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    QLineEdit* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    auto* buttons = d ? d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
    if (!name || !buttons) {
      ADD_FAILURE() << "not Qt's own file dialog";
      DefaultAnswer(w);
      return;
    }
    if (chosen) QObject::connect(d, &QFileDialog::fileSelected, d, chosen, Qt::SingleShotConnection);
    name->setFocus();
    name->setText(QString::fromStdString(path));
    QAbstractButton* accept =
        buttons->button(d->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    // A disabled button means the dialog refuses the name, for instance a file to open that is not
    // there; cancelling lets the action return.
    if (!accept || !accept->isEnabled()) {
      ADD_FAILURE() << "the file dialog does not take " << path;
      DefaultAnswer(w);
      return;
    }
    QTest::mouseClick(accept, Qt::LeftButton);
  };
}

void Boxes::Run(const std::function<void()>& action, std::vector<Answer> answers) {
  shown_.clear();
  answers_ = std::move(answers);
  next_ = 0;
  current_ = nullptr;
  // The timer has to run before the action starts: a modal box blocks action() in a nested event
  // loop, and only a timeout delivered there can answer it.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [this] { Poll(); });
  poll.start();
  action();
  // Gives boxes opened by posted events a chance to appear while the poll is still running.
  Settle();
  poll.stop();
  // Only missing boxes fail here: two answers and one box report "1 expected box(es)". Surplus
  // boxes are cancelled and recorded, so the test must compare the record to notice them.
  if (next_ < answers_.size()) {
    std::ostringstream seen;
    for (const Box& b : shown_) PrintTo(b, &seen);
    ADD_FAILURE() << answers_.size() - next_ << " expected box(es) did not show; shown: " << seen.str();
  }
}

void Boxes::Poll() {
  static bool inPoll = false;
  static QElapsedTimer openFor;
  // Answers can process events and so cause another timeout. That one is dropped, which means an
  // answer has to return before the next box is handled.
  if (inPoll) return;
  inPoll = true;
  QWidget* w = QApplication::activeModalWidget();
  if (w && w == current_) {
    // Answered and still open: a box that never closes fails the test instead of hanging it.
    if (openFor.elapsed() > 30000) {
      ADD_FAILURE() << "a box stays open: " << w->windowTitle().toStdString();
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      else w->hide();
    }
  } else if (w && w->isVisible()) {
    // Remembered before the answer runs, so later timeouts recognise the box and neither record it
    // twice nor use up another answer.
    current_ = w;
    openFor.start();
    shown_.push_back(Describe(w));
    Answer a = next_ < answers_.size() ? answers_[next_++] : Cancel();
    a(w);
  }
  inPoll = false;
}

std::vector<std::string> Boxes::Texts() const {
  std::vector<std::string> texts;
  for (const Box& b : shown_) texts.push_back(b.text);
  return texts;
}

// Handling one event may post others, hence several rounds. Deferred deletions are sent explicitly
// because processEvents alone does not carry them out.
void Settle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// ---- the window -------------------------------------------------------------------------------

void EditorTest::SetUp() {
  char tmpl[] = "/tmp/orvo_editor_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  Restart();
}

// Replaces the window but keeps dir_, so a test can check what a new window makes of files written
// earlier.
void EditorTest::Restart() {
  if (form_) {
    form_->Save = false;  // done with this window: nothing to ask
    form_->close();
    form_.reset();
    Settle();
  }
  form_ = std::make_unique<TMainForm>();
  form_->show();
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
}

void EditorTest::TearDown() {
  if (form_) {
    form_->Save = false;
    form_->close();
    form_.reset();
  }
  // Deletions still pending from the window are finished before its files are removed; a failed
  // removal is ignored and does not fail the test.
  Settle();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string EditorTest::BannerText() const { return W<QLabel>("Panel3")->text().toStdString(); }

std::vector<std::string> EditorTest::ListEntries() const {
  std::vector<std::string> names;
  auto* list = W<QListWidget>("lbSection");
  for (int row = 0; row < list->count(); ++row) names.push_back(list->item(row)->text().toStdString());
  return names;
}

// Returns -1 when nothing is selected.
int EditorTest::SelectedRow() const {
  auto* list = W<QListWidget>("lbSection");
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

void EditorTest::Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

void EditorTest::Trigger(const char* action) { Act(action)->trigger(); }

void TypeText(QWidget* w, const std::string& text) {
  for (QChar c : QString::fromStdString(text)) {
    if (c.unicode() < 0x80)
      QTest::keyClick(w, c.toLatin1());
    else  // no key of its own: the character comes as the text of a key event
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void EditorTest::Focus(QWidget* w) {
  // Qt reports no focus widget while the application has no active window, so activation comes
  // before setFocus.
  if (!form_->isActiveWindow()) {
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  w->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
}

// Replaces the content by key events, as a user would, so the edit's signals for user input fire
// too; an empty text just leaves the field empty.
void EditorTest::TypeInto(QLineEdit* edit, const std::string& text) {
  Focus(edit);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, text);
}

void EditorTest::SelectSection(const std::string& name) {
  auto* list = W<QListWidget>("lbSection");
  const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name;
  // Item views take mouse events on their viewport, and visualItemRect is in the viewport's
  // coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

void EditorTest::ShowSecrets(bool shown) {
  auto* box = W<QCheckBox>("ShowSecrets");
  // A click toggles, so it is made only when the state differs.
  if (box->isChecked() != shown) Click(box);
}

// The file dialog comes first and takes the path; the answers in more serve the boxes that follow
// it, in order.
void EditorTest::Open(const std::string& path, std::vector<Answer> more) {
  std::vector<Answer> answers{Choose(path)};
  answers.insert(answers.end(), more.begin(), more.end());
  boxes.Run([&] { Trigger("FileOpen1"); }, std::move(answers));
}

void EditorTest::SaveAs(const std::string& path, std::vector<Answer> more) {
  std::vector<Answer> answers{Choose(path)};
  answers.insert(answers.end(), more.begin(), more.end());
  boxes.Run([&] { Trigger("FileSaveAs1"); }, std::move(answers));
}

// Returns false when the window refuses to close; form_ stays alive either way, so the test can go
// on examining it.
bool EditorTest::CloseWindow(std::vector<Answer> answers) {
  bool closed = false;
  boxes.Run([&] { closed = form_->close(); }, std::move(answers));
  return closed;
}

void EditorTest::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// A missing file also reads as an empty string; use Exists to tell the two apart.
std::string EditorTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool EditorTest::Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string EditorTest::DocText() const { return form_->Mif->GetText(); }

// Returns an empty string when the corpus file is absent, so check the result before opening it.
std::string CorpusFile(const std::string& relative) {
  const std::string path = std::string(ORVO_SOURCE_DIR) + "/../shared/corpus/" + relative;
  return std::filesystem::exists(path) ? path : std::string();
}

}  // namespace orvo::edtest
