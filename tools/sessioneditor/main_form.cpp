/*
 * Runs the editor window over one INI document held in memory (Mif), with the values of a single
 * section in the fields. Panel3, read through Banner(), names the section shown; SaveSection
 * copies the fields back into Mif under that name when the user switches or adds a section or
 * saves, and UpdateFile then writes the file. Save marks unsaved changes, and since loading a
 * section can set it too, New and Open clear it last. Secrets that cannot be unprotected here are
 * kept in their stored form and written back unchanged until the user types a new value.
 */
#include <orvo/tools/sessioneditor/main_form.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <orvo/apis/finding/finding_component.h>
#include <orvo/apis/merchandising/merchandising_component.h>
#include <orvo/apis/product/product_component.h>
#include <orvo/apis/productmeta/productmeta_component.h>
#include <orvo/apis/trading/trading_component.h>
#include <orvo/base/session/credential_protect.h>
#include <orvo/base/session/ebay_session.h>
#include <orvo/platform/rtl/convert.h>
#include <orvo/platform/rtl/exceptions.h>
#include <orvo/platform/rtl/inifile.h>
#include <orvo/platform/rtl/object.h>

namespace orvo {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }
// Converts with Qt's file name encoding, which StartFolder undoes with decodeName; text shown in
// the window goes through Q and S instead.
std::string FilePath(const QString& s) { return QFile::encodeName(s).toStdString(); }

// The fields in the order in which a section is read, and in which it is written.
std::array<size_t, 21> FieldOrder(int editor::SessionField::*position) {
  // Inverts the positions given in the table, which count from 1: a field at index 7 with position
  // 3 gives order[2] = 7. The positions must be exactly 1 to 21, each used once; a repeated one
  // would drop a field, and a 0 would index outside the array.
  std::array<size_t, 21> order{};
  for (size_t k = 0; k < editor::kSessionFields.size(); ++k)
    order[static_cast<size_t>(editor::kSessionFields[k].*position - 1)] = k;
  return order;
}
const std::array<size_t, 21> kReadOrder = FieldOrder(&editor::SessionField::read);
const std::array<size_t, 21> kWriteOrder = FieldOrder(&editor::SessionField::write);
// Index of the one field edited in TokenEdit; FieldText and SetFieldText look up all other indexes
// in lineFields_.
constexpr size_t kTokenField = 20;

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent),
      Mif(std::make_unique<TMemIniFile>()),
      eBayTrading1_(std::make_unique<TeBayTrading>()),
      eBayFinding1_(std::make_unique<TeBayFinding>()),
      eBayProduct1_(std::make_unique<TeBayProduct>()),
      eBayProductMeta1_(std::make_unique<TeBayProductMeta>()),
      eBayMerchandising1_(std::make_unique<TeBayMerchandising>()) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QString::fromUtf8(kEditorCaption));
  // The widgets and actions have to exist before ConnectEvents, which dereferences them, and
  // before NewDocument, which fills them.
  CreateActions();
  CreateMenusAndToolBar();
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  new QHBoxLayout(client);
  CreateLeftColumn(client);
  CreateFieldArea(client);
  setCentralWidget(client);
  ConnectEvents();
  resize(949, 672);
  // Centres the window on the free area of its screen. With 1920 by 1080 free from the origin, the
  // centres are (959, 539) and (474, 335), so the window moves to (485, 204).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  SetSecretsShown(false);
  NewDocument();
  Save = false;
}

TMainForm::~TMainForm() = default;

// Wires actions, buttons, list and fields to their handlers. Handlers that can throw are wrapped
// in Guarded, because an exception must not travel through Qt's event loop.
void TMainForm::ConnectEvents() {
  auto on = [this](QAction* a, void (TMainForm::*handler)()) {
    connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  on(FileNew1, &TMainForm::FileNew1Execute);
  on(FileOpen1, &TMainForm::FileOpen1Execute);
  // Save and Save As return bool, which the void handler type of the helper above does not accept,
  // so they are connected by hand.
  connect(FileSave1, &QAction::triggered, this, [this] { Guarded([this] { FileSave1Execute(); }); });
  connect(FileSaveAs1, &QAction::triggered, this, [this] { Guarded([this] { FileSaveAs1Execute(); }); });
  on(FileExit1, &TMainForm::FileExit1Execute);
  // The last argument tells EditCommand whether the command takes text out of the field: true for
  // cut and copy, false for paste.
  connect(EditCut1, &QAction::triggered, this, [this] {
    Guarded([this] { EditCommand([](QLineEdit* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); }, true); });
  });
  connect(EditCopy1, &QAction::triggered, this, [this] {
    Guarded([this] { EditCommand([](QLineEdit* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); }, true); });
  });
  connect(EditPaste1, &QAction::triggered, this, [this] {
    Guarded([this] { EditCommand([](QLineEdit* e) { e->paste(); }, [](QPlainTextEdit* e) { e->paste(); }, false); });
  });

  auto click = [this](QPushButton* b, void (TMainForm::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  click(Button1, &TMainForm::Button1Click);
  click(Button2, &TMainForm::Button2Click);
  click(Button6, &TMainForm::Button6Click);
  click(Button9, &TMainForm::Button9Click);
  click(Button3, &TMainForm::Button3Click);
  click(Button4, &TMainForm::Button4Click);
  click(Button7, &TMainForm::Button7Click);

  // A selection by the user, by mouse or keyboard (the program selects under a signal blocker).
  // The switch runs after the list has handled the event, so that its boxes and a selection put
  // back never interleave with the list's own handling of the click.
  connect(lbSection, &QListWidget::currentRowChanged, this, [this] { RequestSectionSwitch(); });
  // currentRowChanged stays silent when the clicked row is already the current one. This
  // connection still requests the switch if that row's section is not the one shown.
  connect(lbSection, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (S(item->text()) != Banner()) RequestSectionSwitch();
  });

  for (size_t k = 0; k < lineFields_.size(); ++k) {
    connect(lineFields_[k], &QLineEdit::textChanged, this, [this, k] {
      // Typing a new CertID drops the stored form kept for an unreadable one, so that SaveSection
      // protects the typed text instead. While a section loads, the kept form has just been set
      // and must survive the text change.
      if (lineFields_[k] == CertIdEdit && !loading_) keptCertID_.clear();
      SavedChange();
    });
  }
  connect(TokenEdit, &QPlainTextEdit::textChanged, this, [this] {
    // Same rule as for the CertID: an edit by the user ends the keeping of the stored token, a
    // load does not.
    if (!loading_) keptToken_.clear();
    UpdateTokenMask();
    SavedChange();
  });
  for (QLineEdit* e : {RetryBaseDelayEdit, RetryMaxDelayEdit})
    connect(e, &QLineEdit::textChanged, this, [this] { SavedChange(); });
  connect(RetryWriteCallsCheck, &QCheckBox::toggled, this, [this] { SavedChange(); });
  connect(PM1, &QMenu::triggered, this, [this](QAction* a) { Guarded([this, a] { PM1Click(a); }); });
  connect(ShowSecrets, &QCheckBox::toggled, this, [this](bool on) { SetSecretsShown(on); });
}

// ---- boxes --------------------------------------------------------------------------------------

void TMainForm::Guarded(const std::function<void()>& handler) {
  // The inner try turns an exception of the handler into an error box; the outer one catches what
  // showing that box may throw.
  try {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
      ShowError(QStringLiteral("An unknown error occurred."));
    }
  } catch (...) {
    // Not even the error box could be shown; the window stays as it is.
  }
}

void TMainForm::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageTitle), text, QMessageBox::Ok, this);
  // Texts can hold section names and paths from the user, and plain text keeps Qt from reading
  // markup in them.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TMainForm::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kMessageTitle), text, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QMessageBox::StandardButton TMainForm::Ask(const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kConfirmTitle), text, buttons, this);
  box.setTextFormat(Qt::PlainText);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// ---- file commands ------------------------------------------------------------------------------

bool TMainForm::AskToSaveChanges() {
  // Returns whether the caller may go on to discard the document. Yes goes on only if the save
  // succeeded, No goes on without saving, and Cancel or closing the box stops the caller.
  if (!Save) return true;
  switch (Ask(QString::fromUtf8(kSaveQuestion), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return SaveDocument();
    case QMessageBox::No:
      return true;
    default:
      return false;
  }
}

bool TMainForm::SaveDocument() {
  try {
    // A document without a file name has to go through Save As; cancelling that dialog returns
    // false, just as a failed save does.
    return Mif->FileName().empty() ? FileSaveAs1Execute() : FileSave1Execute();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return false;
  }
}

// Puts a fresh document with the default section in place of the current one, without asking;
// FileNew1Execute asks first.
void TMainForm::NewDocument() {
  Mif = std::make_unique<TMemIniFile>();
  NewSection(std::string(editor::kDefaultSection));
  SelectEntry(0);
  LoadSection(std::string(editor::kDefaultSection));
  FileSave1->setEnabled(false);
  // Comes after LoadSection, whose text changes reach SavedChange and would otherwise leave the
  // new document marked as changed.
  Save = false;
}

void TMainForm::FileNew1Execute() {
  if (AskToSaveChanges()) NewDocument();
}

namespace {

// An unnamed document starts the dialog in the current directory, a named one in the folder of its
// file.
QString StartFolder(const std::string& fileName) {
  if (fileName.empty()) return QDir::currentPath();
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(fileName))).absolutePath();
}

// Qt's own dialog (not the desktop's), alike everywhere.
void SetUpFileDialog(QFileDialog& d, const char* name, QFileDialog::AcceptMode mode) {
  d.setObjectName(QString::fromUtf8(name));
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setOption(QFileDialog::DontConfirmOverwrite);
  d.setAcceptMode(mode);
  d.setFileMode(QFileDialog::AnyFile);
  d.setNameFilter(QString::fromUtf8(kIniFilter));
}

}  // namespace

void TMainForm::FileOpen1Execute() {
  if (!AskToSaveChanges()) return;
  QFileDialog dialog(this, QStringLiteral("Open"), StartFolder(Mif->FileName()));
  SetUpFileDialog(dialog, "OpenDialog", QFileDialog::AcceptOpen);
  dialog.setDefaultSuffix(QStringLiteral("ini"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenDocument(FilePath(dialog.selectedFiles().first()));
}

// Reads the file into a separate document and checks it before replacing Mif, so a file that
// cannot be read or is not UTF-8 leaves the open document and the fields as they were.
void TMainForm::OpenDocument(const std::string& path) {
  auto doc = std::make_unique<TMemIniFile>(path);
  if (int e = doc->ReadError()) {
    ShowError(Q("Cannot open file \"" + path + "\". " + std::strerror(e) + ". The file was not opened."));
    return;
  }
  if (!editor::IsUtf8Text(doc->GetText())) {
    ShowError(Q("The file \"" + path + "\" is not UTF-8 text. The file was not opened."));
    return;
  }
  Mif = std::move(doc);
  RefreshSections();
  if (lbSection->count() > 0) {
    SelectEntry(0);
    LoadSection(S(lbSection->item(0)->text()));
  } else {
    // A file without sections leaves no section to show; the empty banner then makes SaveSection
    // do nothing.
    ClearSection();
  }
  FileSave1->setEnabled(true);
  // Cleared only after the first section is loaded, since filling the fields counts as a change.
  Save = false;

  // A name heading several blocks: reading uses the first, so that is the one edited.
  std::vector<std::string> names = Mif->ReadSections(), repeated;
  // Looks up the first entry with the same name, ignoring ASCII case; the search ends at i at the
  // latest, where a name matches itself. For A, b, a, A the third entry finds first = 0 and adds
  // "A", and the fourth finds it already known, so each name is reported once.
  for (size_t i = 0; i < names.size(); ++i) {
    size_t first = 0;
    while (!SameTextAscii(names[first], names[i])) ++first;
    bool known = false;
    for (const auto& r : repeated) known = known || SameTextAscii(r, names[i]);
    if (first < i && !known) repeated.push_back(names[first]);  // named as the list shows it
  }
  if (repeated.size() == 1) {
    ShowMessage(Q("The section \"" + repeated[0] +
                  "\" heads more than one block in this file. Only its first block is edited; the other blocks "
                  "are kept as they are."));
  } else if (!repeated.empty()) {
    std::string list;
    for (const auto& r : repeated) list += (list.empty() ? "\"" : ", \"") + r + "\"";
    ShowMessage(Q("These sections head more than one block in this file: " + list +
                  ". Only the first block of each is edited; the other blocks are kept as they are."));
  }
}

bool TMainForm::FileSave1Execute() {
  if (Mif->FileName().empty()) return FileSaveAs1Execute();
  // The fields reach Mif only here for the section on screen, so this must come before UpdateFile
  // or its latest edits would be missing from the file.
  SaveSection(Banner());
  Mif->UpdateFile();
  // Reached only if UpdateFile did not throw, so a failed write leaves the document marked as
  // changed.
  Save = false;
  return true;
}

bool TMainForm::FileSaveAs1Execute() {
  QFileDialog dialog(this, QStringLiteral("Save As"), StartFolder(Mif->FileName()));
  SetUpFileDialog(dialog, "SaveDialog", QFileDialog::AcceptSave);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const std::string path = FilePath(dialog.selectedFiles().first());
  // Runs before the rename: a value that cannot be prepared throws here while the document still
  // has its old name.
  SaveSection(Banner());
  // A write that fails leaves the document under its previous name, so that Save does not go on
  // writing to a place that failed.
  const std::string previous = Mif->FileName();
  Mif->Rename(path);
  try {
    Mif->UpdateFile();
  } catch (...) {
    Mif->Rename(previous);
    // Passed on so that the caller shows the error and does not treat the document as saved.
    throw;
  }
  FileSave1->setEnabled(true);
  Save = false;
  return true;
}

// Goes through closeEvent, which asks about unsaved changes, so exiting by menu and by the
// window's close button behave alike.
void TMainForm::FileExit1Execute() { close(); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // Stays false if the question or the save throws, so the window remains open and the changes are
  // not lost.
  bool close = false;
  Guarded([&] { close = AskToSaveChanges(); });
  event->setAccepted(close);
}

// Applies the command to the widget that has the focus, if it is a line edit or a plain text edit;
// with any other focus nothing happens.
void TMainForm::EditCommand(void (*lineEdit)(QLineEdit*), void (*textEdit)(QPlainTextEdit*), bool takesText) {
  QWidget* w = QApplication::focusWidget();
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // A masked field gives nothing away, and a cut that copies nothing must not lose the text.
    if (takesText && e->echoMode() != QLineEdit::Normal) return;
    lineEdit(e);
  }
  else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
    textEdit(t);
}

// ---- sections -----------------------------------------------------------------------------------

std::string TMainForm::Banner() const { return S(Panel3->text()); }

// Finds a section's row by name, ignoring ASCII case, or gives -1 when the list lacks it.
int TMainForm::EntryOf(const std::string& name) const {
  for (int row = 0; row < lbSection->count(); ++row)
    if (SameTextAscii(S(lbSection->item(row)->text()), name)) return row;
  return -1;
}

void TMainForm::SelectEntry(int row) {
  // Selecting from code must not look like a click by the user, which would queue a section switch
  // and save the fields.
  QSignalBlocker block(lbSection);
  if (row < 0) {
    lbSection->setCurrentRow(-1);
    lbSection->clearSelection();
  } else {
    lbSection->setCurrentRow(row);
  }
}

// Rebuilds the list from the document, showing a name that heads several blocks once, in its first
// spelling. Afterwards nothing is selected, so callers select and load an entry themselves.
void TMainForm::RefreshSections() {
  QSignalBlocker block(lbSection);
  lbSection->clear();
  for (const std::string& name : Mif->ReadSections())
    if (EntryOf(name) < 0) lbSection->addItem(Q(name));
  SelectEntry(-1);
}

void TMainForm::NewSection(const std::string& name) {
  // Writing one key with an empty value is what makes the section exist in the document and appear
  // in the list.
  Mif->WriteString(Trim(name), editor::kNewSectionKey, "");
  RefreshSections();
}

// Fills the fields from a section without saving what they held before, so callers that want to
// keep edits call SaveSection first.
void TMainForm::LoadSection(const std::string& name) {
  std::vector<std::string> unreadable;
  {
    // The flag is reset by a destructor, so it also drops when reading throws; the inner block
    // ends before the message box, so edits after that count as the user's own.
    loading_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{loading_};
    Panel3->setText(Q(name));
    // Cleared first, or an unreadable secret of the previous section would be saved into this one.
    keptCertID_.clear();
    keptToken_.clear();
    // Follows the read order of the table rather than its index order.
    for (size_t k : kReadOrder) {
      const editor::SessionField& f = editor::kSessionFields[k];
      std::string stored = Mif->ReadString(name, f.key, "");
      QString text;
      switch (f.kind) {
        case editor::FieldKind::kText:
          text = Q(stored);
          break;
        case editor::FieldKind::kSiteId:
          text = QString::number(editor::SiteIdFromStored(stored));
          break;
        case editor::FieldKind::kSecret: {
          std::string clear, why;
          // On failure the stored form is kept for SaveSection and the field is shown empty. The
          // assignment comes before SetFieldText, whose change signal finds loading_ set and
          // leaves the kept value alone.
          if (UnprotectSecret(stored, clear, &why)) {
            text = Q(clear);
          } else {
            (k == kTokenField ? keptToken_ : keptCertID_) = stored;
            unreadable.push_back(std::string(f.key) + " " + why + ".");
          }
          break;
        }
      }
      SetFieldText(k, text);
    }
    LoadRetrySettings(name);
  }
  if (!unreadable.empty()) {
    std::string text = "Section \"" + name + "\": a protected value cannot be read here.";
    for (const auto& line : unreadable) text += "\n" + line;
    text += "\nA protected value needs the key file it was written with. It is kept in the file as it is stored "
            "unless a new value is typed into its field.";
    ShowMessage(Q(text));
  }
}

// Copies the fields into the section in two phases: it first collects all values, then writes
// them. This changes Mif only; the file is written by UpdateFile.
void TMainForm::SaveSection(const std::string& name) {
  // An empty name means that no section is shown, as after ClearSection.
  if (name.empty()) return;
  // Every value is made ready first: a bad site id, a refused name or a key file that cannot be
  // used writes nothing at all.
  TCustomIniFile::CheckSection(name);
  const int32_t site = editor::SiteIdFromField(S(SiteIdEdit->text()));
  // The retry keys: an empty value is a key to remove.
  const std::pair<const char*, std::string> retries[] = {
      {TeBaySession::kRetryBaseDelayKey,
       editor::RetryDelayToStore(S(RetryBaseDelayEdit->text()), TeBaySession::kDefaultRetryBaseDelayMs)},
      {TeBaySession::kRetryMaxDelayKey,
       editor::RetryDelayToStore(S(RetryMaxDelayEdit->text()), TeBaySession::kDefaultRetryMaxDelayMs)},
      {TeBaySession::kRetryWriteCallsKey, RetryWriteCallsCheck->isChecked() ? "1" : ""},
  };
  std::vector<std::pair<const char*, std::string>> values;
  for (size_t k : kWriteOrder) {
    const editor::SessionField& f = editor::kSessionFields[k];
    // Fields not marked multiLine are reduced to one line before being stored.
    std::string text = f.multiLine ? S(FieldText(k)) : editor::OneLine(S(FieldText(k)));
    switch (f.kind) {
      case editor::FieldKind::kText:
        values.emplace_back(f.key, std::move(text));
        break;
      case editor::FieldKind::kSiteId:
        values.emplace_back(f.key, std::to_string(site));
        break;
      case editor::FieldKind::kSecret: {
        const std::string& kept = k == kTokenField ? keptToken_ : keptCertID_;
        // A kept stored form goes back as it is. Protecting the field's text here instead would
        // replace a secret that merely cannot be read on this machine with an empty one.
        values.emplace_back(f.key, kept.empty() ? ProtectSecret(text) : kept);
        break;
      }
    }
  }
  for (const auto& [key, value] : values) Mif->WriteString(name, key, value);
  // Retry keys with no value are removed rather than stored empty, and a key that was never there
  // is not touched.
  for (const auto& [key, value] : retries) {
    if (!value.empty())
      Mif->WriteString(name, key, value);
    else if (Mif->ValueExists(name, key))
      Mif->DeleteKey(name, key);
  }
}

void TMainForm::LoadRetrySettings(const std::string& section) {
  SetRetrySettings(Q(editor::RetryDelayShown(Mif->ReadString(section, TeBaySession::kRetryBaseDelayKey, ""))),
                   Q(editor::RetryDelayShown(Mif->ReadString(section, TeBaySession::kRetryMaxDelayKey, ""))),
                   Mif->ReadInteger(section, TeBaySession::kRetryWriteCallsKey, 0) != 0);
}

void TMainForm::SetRetrySettings(const QString& base, const QString& max, bool writeCalls) {
  // Only a differing value is set, so that an equal one never counts as a change.
  if (RetryBaseDelayEdit->text() != base) RetryBaseDelayEdit->setText(base);
  if (RetryMaxDelayEdit->text() != max) RetryMaxDelayEdit->setText(max);
  if (RetryWriteCallsCheck->isChecked() != writeCalls) RetryWriteCallsCheck->setChecked(writeCalls);
}

void TMainForm::ClearSection() {
  // Emptying the secret fields below fires their change handlers, and the flag marks these changes
  // as the program's own.
  loading_ = true;
  Panel3->clear();
  keptCertID_.clear();
  keptToken_.clear();
  for (size_t k = 0; k < editor::kSessionFields.size(); ++k) SetFieldText(k, QString());
  SetRetrySettings({}, {}, false);
  loading_ = false;
}

void TMainForm::RequestSectionSwitch() {
  // One click can raise both currentRowChanged and itemClicked; the pending flag folds them into a
  // single switch.
  if (switchPending_) return;
  switchPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Reset before the handler runs, so a request raised during it is queued as a new switch
        // and not dropped.
        switchPending_ = false;
        Guarded([this] { lbSectionClick(); });
      },
      Qt::QueuedConnection);
}

// Moves the window to the selected section, saving the shown one into the document first. With
// nothing selected the fields are saved and stay on screen.
void TMainForm::lbSectionClick() {
  const std::string banner = Banner();
  const QList<QListWidgetItem*> selected = lbSection->selectedItems();
  const std::string target = selected.isEmpty() ? std::string() : S(selected.first()->text());
  if (!selected.isEmpty() && target == banner) return;  // shown already
  try {
    SaveSection(banner);
  } catch (...) {
    SelectEntry(EntryOf(banner));  // no switch: the selection goes back to the section shown
    throw;
  }
  if (!selected.isEmpty()) LoadSection(target);
}

void TMainForm::Button1Click() {
  // Saves the shown section before asking for a name, because LoadSection below overwrites the
  // fields. If this throws, the dialog never opens.
  SaveSection(Banner());
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("InputDialog"));
  dialog.setWindowTitle(QString::fromUtf8(kInputCaption));
  dialog.setLabelText(QString::fromUtf8(kInputPrompt));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(QString());
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string name = editor::NormaliseSectionName(S(dialog.textValue()));
  if (std::string problem = editor::SectionNameProblem(name); !problem.empty()) {
    ShowMessage(Q(problem) + QStringLiteral(" Nothing was added."));
    return;
  }
  // A name already listed, even in another ASCII case, adds nothing and leaves the selection where
  // it is.
  if (EntryOf(name) >= 0) return;
  // The new section exists only in the list at first; the next SaveSection, on a switch or a save,
  // writes its keys into the document.
  lbSection->addItem(Q(name));
  SelectEntry(lbSection->count() - 1);
  LoadSection(name);
}

void TMainForm::Button2Click() {
  const QList<QListWidgetItem*> selected = lbSection->selectedItems();
  if (selected.isEmpty()) return;
  const std::string name = S(selected.first()->text());
  if (Ask(Q("Delete section \"" + name + "\" ?"), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
  const bool shown = name == Banner();
  while (Mif->SectionExists(name)) Mif->EraseSection(name);  // every block of that name
  {
    QSignalBlocker block(lbSection);
    // takeItem hands the item over to the caller, so it has to be deleted here. The blocker keeps
    // the change of the current row from queuing a switch that would save the fields.
    delete lbSection->takeItem(lbSection->row(selected.first()));
  }
  Save = true;
  if (lbSection->count() == 0) {
    if (shown) ClearSection();
    // Deleting the last section leads on to a new document. Save was set above, so the user is
    // asked first and can cancel, which leaves the list empty.
    FileNew1Execute();
    return;
  }
  SelectEntry(0);
  // Nothing of the deleted section may stay in the fields, where a later save would write it back.
  if (shown) LoadSection(S(lbSection->item(0)->text()));
}

// ---- fields -------------------------------------------------------------------------------------

void TMainForm::SavedChange() { Save = true; }

// Compares the key exactly, including case. An unknown key throws, so no caller receives an index
// that is out of range.
size_t TMainForm::FieldIndex(const char* key) const {
  for (size_t k = 0; k < editor::kSessionFields.size(); ++k)
    if (std::strcmp(editor::kSessionFields[k].key, key) == 0) return k;
  throw EArgumentError(std::string("no field for the key ") + key);
}

QString TMainForm::FieldText(size_t field) const {
  return field == kTokenField ? TokenEdit->toPlainText() : lineFields_[field]->text();
}

// QLineEdit reports only real changes, but QPlainTextEdit::setPlainText reports equal text too:
// compare first, so that an equal value never counts as a change.
void TMainForm::SetFieldText(size_t field, const QString& text) {
  if (FieldText(field) == text) return;
  if (field == kTokenField)
    TokenEdit->setPlainText(text);
  else
    lineFields_[field]->setText(text);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The masked CertID's own Cut key: Qt's password mode copies nothing but would delete the text.
  if (watched == CertIdEdit && event->type() == QEvent::KeyPress && CertIdEdit->echoMode() != QLineEdit::Normal &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cut))
    return true;
  if (watched == SiteIdEdit && event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton) {
      const QPoint at = me->globalPosition().toPoint();
      // A left click on the site id opens the menu at the pointer; the event still goes on to
      // normal handling.
      Guarded([this, at] { SiteIdEditClick(at); });
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SiteIdEditClick(const QPoint& globalPos) { PM1->popup(globalPos); }

// The chosen entry carries its site id as data. Setting the text fires textChanged, so the choice
// counts as a change.
void TMainForm::PM1Click(QAction* entry) { SiteIdEdit->setText(QString::number(entry->data().toInt())); }

void TMainForm::SetSecretsShown(bool shown) {
  {
    // setChecked would otherwise fire toggled and call this method again.
    QSignalBlocker block(ShowSecrets);
    ShowSecrets->setChecked(shown);
  }
  CertIdEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  // The token has no echo mode to switch, so a stack swaps the real editor for a separate mask
  // widget.
  TokenStack->setCurrentWidget(shown ? static_cast<QWidget*>(TokenEdit) : TokenMask);
  UpdateTokenMask();
}

void TMainForm::UpdateTokenMask() {
  const QChar bullet(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, CertIdEdit));
  // The mask is 12 bullets whatever the token's length, so it shows that a token is present but
  // not how long it is.
  TokenMask->setPlainText(TokenEdit->toPlainText().isEmpty() ? QString() : QString(12, bullet));
}

}  // namespace orvo
