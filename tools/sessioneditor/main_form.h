// TMainForm: the session editor's window. It edits one session section at a time of an open
// INI document (`Mif`): the section list on the left, the fields of the section shown in the
// banner on the right (the 21 of kSessionFields and the retry settings, whose keys are written
// only when they are not their defaults), the file commands, and the test buttons that try the
// section against the services (session_tests.cpp).
//
// The banner is the only store of the current section; the list's selection is independent of
// it. `Save` is set by every real change of a field's text and cleared when the document is
// written or replaced; closing, New and Open ask to save while it is set.
//
// Every handler runs inside one guard that shows an exception's text in the error box, so that
// no exception reaches Qt's event loop and the window stays usable.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <orvo/tools/sessioneditor/session_keys.h>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace orvo {

class TMemIniFile;
class TeBay;
class TeBayFinding;
class TeBayMerchandising;
class TeBayProduct;
class TeBayProductMeta;
class TeBayTrading;

// Captions and texts the window and its boxes show.
inline constexpr const char* kEditorCaption = "ORVO eBay Session file Editor";
inline constexpr const char* kMessageTitle = "ORVOSessionEditor";  // messages and the error box
inline constexpr const char* kConfirmTitle = "Confirm";
inline constexpr const char* kInputCaption = "eBay Session File Editor";
inline constexpr const char* kInputPrompt = "Please enter the Section name";
inline constexpr const char* kSaveQuestion = "Save changes ?";
inline constexpr const char* kIniFilter = "Ini fils (*.ini);;All files (*.*)";

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The open document, owned by the window and replaced as a whole by New and Open.
  std::unique_ptr<TMemIniFile> Mif;
  // The changed flag.
  bool Save = false;

  // The service components of the session tests, owned by the window.
  TeBayTrading& eBayTrading1() const { return *eBayTrading1_; }
  TeBayFinding& eBayFinding1() const { return *eBayFinding1_; }
  TeBayProduct& eBayProduct1() const { return *eBayProduct1_; }
  TeBayProductMeta& eBayProductMeta1() const { return *eBayProductMeta1_; }
  TeBayMerchandising& eBayMerchandising1() const { return *eBayMerchandising1_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- building the window (main_form_layout.cpp)
  void CreateActions();
  void CreateMenusAndToolBar();
  void CreateLeftColumn(QWidget* parent);
  void CreateFieldArea(QWidget* parent);
  void ConnectEvents();

  // ---- file commands and the close flow
  void FileNew1Execute();
  void FileOpen1Execute();
  // Both raise when the section or the file cannot be written; Save As is false when cancelled.
  bool FileSave1Execute();
  bool FileSaveAs1Execute();
  void FileExit1Execute();
  // Save, or Save As for a document without file name; false when nothing was written (a
  // failure is shown).
  bool SaveDocument();
  // The question before the document is dropped: true to go on (nothing to save, saved, or
  // answered No), false to stop (Cancel, a cancelled or failed save).
  bool AskToSaveChanges();
  void NewDocument();
  void OpenDocument(const std::string& path);
  // Cut, Copy or Paste on the focused field; `takesText` for Cut and Copy.
  void EditCommand(void (*lineEdit)(QLineEdit*), void (*textEdit)(QPlainTextEdit*), bool takesText);

  // ---- sections
  void Button1Click();  // Add
  void Button2Click();  // Delete
  void lbSectionClick();
  void RequestSectionSwitch();
  void LoadSection(const std::string& name);
  void SaveSection(const std::string& name);
  void RefreshSections();
  void NewSection(const std::string& name);
  // No current section: the banner and every field empty.
  void ClearSection();
  // Selects a list entry from the program (no switch runs); -1 selects none.
  void SelectEntry(int row);
  int EntryOf(const std::string& name) const;
  std::string Banner() const;

  // ---- fields
  void SavedChange();
  void SiteIdEditClick(const QPoint& globalPos);
  void PM1Click(QAction* entry);
  void SetSecretsShown(bool shown);
  void UpdateTokenMask();
  QString FieldText(size_t field) const;
  void SetFieldText(size_t field, const QString& text);  // sets only a differing text
  size_t FieldIndex(const char* key) const;
  void LoadRetrySettings(const std::string& section);
  void SetRetrySettings(const QString& base, const QString& max, bool writeCalls);

  // ---- session tests (session_tests.cpp)
  void Button6Click();  // Trading
  void Button9Click();  // Shopping
  void Button3Click();  // Finding
  void Button4Click();  // Product / Meta
  void Button7Click();  // Merchandising
  // The first step of every test but Shopping: the fields into the banner's section, that
  // section into the session of the test's component. False when there is no current section.
  bool PrepareTest(TeBay& component);
  // "Session data invalid !" unless the component's session holds what its service needs.
  bool CheckSession(TeBay& component);
  // One synchronous call; a failure shows "eBay request error: " and the error's text.
  bool CallService(TeBay& component);
  // Runs the part of a test that sets request values and reads answers: any exception ends the
  // test with "eBay request error: " and its text.
  void RunTestSteps(const std::function<void()>& steps);

  // ---- boxes
  void Guarded(const std::function<void()>& handler);
  void ShowMessage(const QString& text);
  void ShowError(const QString& text);
  QMessageBox::StandardButton Ask(const QString& text, QMessageBox::StandardButtons buttons);

  // Widgets (the Qt object tree owns them).
  QAction *FileNew1 = nullptr, *FileOpen1 = nullptr, *FileSave1 = nullptr, *FileSaveAs1 = nullptr,
          *FileExit1 = nullptr, *EditCut1 = nullptr, *EditCopy1 = nullptr, *EditPaste1 = nullptr;
  QListWidget* lbSection = nullptr;
  QLabel* Panel3 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
              *Button6 = nullptr, *Button7 = nullptr, *Button9 = nullptr;
  QMenu* PM1 = nullptr;
  QCheckBox* ShowSecrets = nullptr;
  QStackedWidget* TokenStack = nullptr;
  QPlainTextEdit* TokenMask = nullptr;
  // The 21 fields in the order of kSessionFields; all but the token are line edits.
  std::array<QLineEdit*, 20> lineFields_{};
  QPlainTextEdit* TokenEdit = nullptr;
  QLineEdit* SiteIdEdit = nullptr;
  QLineEdit* CertIdEdit = nullptr;
  // The retry settings: the two pauses in seconds (empty: the default) and the write calls.
  QLineEdit* RetryBaseDelayEdit = nullptr;
  QLineEdit* RetryMaxDelayEdit = nullptr;
  QCheckBox* RetryWriteCallsCheck = nullptr;

  // The stored form of a secret of the current section that did not decrypt here: written back
  // unchanged until a new value is typed into its field.
  std::string keptCertID_, keptToken_;
  bool loading_ = false;        // LoadSection is filling the fields
  bool switchPending_ = false;  // a section switch by the user is queued

  // Components (declared last: freed first).
  std::unique_ptr<TeBayTrading> eBayTrading1_;
  std::unique_ptr<TeBayFinding> eBayFinding1_;
  std::unique_ptr<TeBayProduct> eBayProduct1_;
  std::unique_ptr<TeBayProductMeta> eBayProductMeta1_;
  std::unique_ptr<TeBayMerchandising> eBayMerchandising1_;
};

}  // namespace orvo
