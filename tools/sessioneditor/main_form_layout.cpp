// Building the window: actions, menus, tool bar, the left column and the field area.
#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <orvo/tools/sessioneditor/main_form.h>

namespace orvo {

namespace {

// A hint "Short|Long" gives the tooltip "Short" and the status tip "Long".
QAction* MakeAction(QObject* parent, const char* name, const char* caption, QKeySequence shortcut, const char* hint,
                    const QIcon& icon) {
  // The action belongs to `parent`, so no caller has to delete it.
  auto* a = new QAction(icon, QString::fromUtf8(caption), parent);
  a->setObjectName(QString::fromUtf8(name));
  // An empty key sequence leaves the action without a shortcut, as for Save As and Exit.
  a->setShortcut(shortcut);
  const QString h = QString::fromUtf8(hint);
  // For "New|Create a new file" `bar` is 3: the tooltip takes the 3 characters before it and the
  // status tip starts at 4. Without a bar `indexOf` gives -1 and both tips get the whole hint.
  const qsizetype bar = h.indexOf(u'|');
  a->setToolTip(bar < 0 ? h : h.left(bar));
  a->setStatusTip(bar < 0 ? h : h.mid(bar + 1));
  return a;
}

// `hint` may be empty, which sets no status tip, but not null, because its first character is
// read.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromUtf8(name));
  if (*hint) b->setStatusTip(QString::fromUtf8(hint));
  return b;
}

// The label starts without a parent and gets one through the layout it is added to, so a caller
// must place it. With a buddy set, an ampersand in the caption would make a shortcut that moves
// the focus to that field.
QLabel* BoldLabel(const char* caption, QWidget* buddy) {
  auto* l = new QLabel(QString::fromUtf8(caption));
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setBuddy(buddy);
  return l;
}

}  // namespace

// Has to run before CreateMenusAndToolBar, which adds these pointers to the menus and the bar
// while they would otherwise still be null.
void TMainForm::CreateActions() {
  QStyle* s = style();
  // The fallback is used when the icon theme has no such name; an empty QIcon then leaves the
  // action without a picture.
  auto themed = [](const char* name, const QIcon& fallback) { return QIcon::fromTheme(QString::fromUtf8(name), fallback); };
  FileNew1 = MakeAction(this, "FileNew1", "&New", QKeySequence(Qt::CTRL | Qt::Key_N), "New|Create a new file",
                        themed("document-new", s->standardIcon(QStyle::SP_FileIcon)));
  FileOpen1 = MakeAction(this, "FileOpen1", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), "Open|Open a file",
                         themed("document-open", s->standardIcon(QStyle::SP_DialogOpenButton)));
  FileSave1 = MakeAction(this, "FileSave1", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), "Save|Save current file",
                         themed("document-save", s->standardIcon(QStyle::SP_DialogSaveButton)));
  FileSaveAs1 = MakeAction(this, "FileSaveAs1", "Save &As...", QKeySequence(),
                           "Save As|Save current file with different name", themed("document-save-as", QIcon()));
  FileExit1 = MakeAction(this, "FileExit1", "E&xit", QKeySequence(), "Exit|Exit application",
                         themed("application-exit", QIcon()));
  EditCut1 = MakeAction(this, "EditCut1", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X),
                        "Cut|Cuts the selection and puts it on the Clipboard", themed("edit-cut", QIcon()));
  EditCopy1 = MakeAction(this, "EditCopy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
                         "Copy|Copies the selection and puts it on the Clipboard", themed("edit-copy", QIcon()));
  EditPaste1 = MakeAction(this, "EditPaste1", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
                          "Paste|Inserts Clipboard contents", themed("edit-paste", QIcon()));
}

// Menu and tool bar share the same QAction objects, so disabling or renaming one action shows in
// both places. Save As and Exit are in the menu only.
void TMainForm::CreateMenusAndToolBar() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  file->menuAction()->setStatusTip(QStringLiteral("File related commands"));
  file->addAction(FileNew1);
  file->addAction(FileOpen1);
  file->addAction(FileSave1);
  file->addAction(FileSaveAs1);
  file->addSeparator();
  file->addAction(FileExit1);
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("Edit1"));
  edit->menuAction()->setStatusTip(QStringLiteral("Edit commands"));
  edit->addAction(EditCut1);
  edit->addAction(EditCopy1);
  edit->addAction(EditPaste1);

  QToolBar* bar = addToolBar(QStringLiteral("ToolBar1"));
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setMovable(false);
  bar->addAction(FileNew1);
  bar->addAction(FileOpen1);
  bar->addAction(FileSave1);
  bar->addSeparator();
  bar->addAction(EditCut1);
  bar->addAction(EditCopy1);
  bar->addAction(EditPaste1);
  // The first call of statusBar() creates the bar, where the status tips of actions and widgets
  // appear.
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
}

// `parent` must already have a layout, since the finished column is added to it at the end.
void TMainForm::CreateLeftColumn(QWidget* parent) {
  auto* column = new QWidget(parent);
  column->setObjectName(QStringLiteral("LeftColumn"));
  column->setFixedWidth(193);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  lbSection = new QListWidget(column);
  lbSection->setObjectName(QStringLiteral("lbSection"));
  lbSection->setSelectionMode(QAbstractItemView::SingleSelection);
  // The stretch of 1 gives spare height to the list; the buttons and the test group keep their
  // own.
  v->addWidget(lbSection, 1);
  auto* row = new QHBoxLayout;
  Button1 = MakeButton(column, "Button1", "Add", "");
  Button2 = MakeButton(column, "Button2", "Delete", "");
  row->addWidget(Button1);
  row->addWidget(Button2);
  v->addLayout(row);
  // The doubled ampersand shows as a single one; alone it would be taken as a shortcut mark.
  auto* group = new QGroupBox(QStringLiteral("Test && Validate :"), column);
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* g = new QVBoxLayout(group);
  Button6 = MakeButton(group, "Button6", "Trading", "");
  Button9 = MakeButton(group, "Button9", "Shopping", "Production Only");
  Button3 = MakeButton(group, "Button3", "Finding", "Production Only");
  Button4 = MakeButton(group, "Button4", "Product / Meta", "Ebay Motors Only : GlobalId = EBAY-MOTOR");
  Button7 = MakeButton(group, "Button7", "Merchandising", "Production Only");
  // This list sets the order on screen, which does not follow the numbers in the button names.
  for (QPushButton* b : {Button6, Button9, Button3, Button4, Button7}) g->addWidget(b);
  v->addWidget(group);
  parent->layout()->addWidget(column);
}

void TMainForm::CreateFieldArea(QWidget* parent) {
  auto* area = new QWidget(parent);
  area->setObjectName(QStringLiteral("FieldArea"));
  auto* v = new QVBoxLayout(area);
  v->setContentsMargins(0, 0, 0, 0);

  Panel3 = new QLabel(area);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  // Section names come from the file or the user, so text that looks like markup has to appear
  // literally.
  Panel3->setTextFormat(Qt::PlainText);
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel3->setAlignment(Qt::AlignCenter);
  Panel3->setMinimumHeight(28);
  QFont banner = Panel3->font();
  banner.setBold(true);
  banner.setItalic(true);
  // A font sized in pixels reports a point size of -1 and keeps its size here; one of 10 points
  // becomes 12.5.
  if (banner.pointSizeF() > 0) banner.setPointSizeF(banner.pointSizeF() * 1.25);
  Panel3->setFont(banner);
  v->addWidget(Panel3);

  // Stores each edit under its index in kSessionFields, so the slot number and the table index
  // stay the same. `k` must be below 20, the size of lineFields_.
  auto makeLine = [&](size_t k, QWidget* owner) {
    auto* e = new QLineEdit(owner);
    e->setObjectName(QString::fromUtf8(editor::kSessionFields[k].name));
    lineFields_[k] = e;
    return e;
  };
  // The five rows at the top.
  auto* top = new QGridLayout;
  // Indexes 0 to 4 go here and 5 to 19 into the scroll box, which together fill all 20 slots.
  // Index 20, the token, has no slot.
  for (size_t k = 0; k < 5; ++k) {
    QLineEdit* e = makeLine(k, area);
    top->addWidget(BoldLabel(editor::kSessionFields[k].label, e), static_cast<int>(k), 0);
    top->addWidget(e, static_cast<int>(k), 1);
  }
  top->setColumnStretch(1, 1);
  v->addLayout(top);

  // The fifteen addresses in a scroll box.
  auto* scroll = new QScrollArea(area);
  scroll->setObjectName(QStringLiteral("ScrollBox1"));
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* grid = new QGridLayout(inner);
  // Rows count from 0 again inside the box: index 5 is row 0 and index 19 is row 14.
  for (size_t k = 5; k < 20; ++k) {
    QLineEdit* e = makeLine(k, inner);
    grid->addWidget(BoldLabel(editor::kSessionFields[k].label, e), static_cast<int>(k - 5), 0);
    grid->addWidget(e, static_cast<int>(k - 5), 1);
  }
  grid->setColumnStretch(1, 1);
  // Row 15 lies below the last field and is empty; it takes the spare height, so the fields stay
  // together at the top.
  grid->setRowStretch(15, 1);
  // The scroll area takes ownership of `inner`. Its layout has to be set before this call, or the
  // contents would not be visible.
  scroll->setWidget(inner);
  v->addWidget(scroll, 1);

  // The retry settings; an empty pause is the session's default.
  auto* retries = new QGroupBox(QStringLiteral("Retries :"), area);
  retries->setObjectName(QStringLiteral("RetryGroup"));
  auto* rg = new QGridLayout(retries);
  RetryBaseDelayEdit = new QLineEdit(retries);
  RetryBaseDelayEdit->setObjectName(QStringLiteral("RetryBaseDelayEdit"));
  // A placeholder shows only while the field is empty and is not part of its text, so an untouched
  // field still reads as empty and not as 0.5.
  RetryBaseDelayEdit->setPlaceholderText(QStringLiteral("0.5"));
  // With a base of 0.5 the third failure draws from 0 to 0.5 x 4 = 2 seconds. The seventh would
  // reach 32, above the ceiling of 30 shown in the next field.
  RetryBaseDelayEdit->setStatusTip(
      QStringLiteral("Seconds: the pause after the k-th failed attempt is drawn from 0 to base x 2^(k-1)"));
  RetryMaxDelayEdit = new QLineEdit(retries);
  RetryMaxDelayEdit->setObjectName(QStringLiteral("RetryMaxDelayEdit"));
  RetryMaxDelayEdit->setPlaceholderText(QStringLiteral("30"));
  RetryMaxDelayEdit->setStatusTip(
      QStringLiteral("Seconds: no pause is longer, also one an answer's Retry-After asks for"));
  RetryWriteCallsCheck = new QCheckBox(QStringLiteral("Repeat write calls"), retries);
  RetryWriteCallsCheck->setObjectName(QStringLiteral("RetryWriteCallsCheck"));
  RetryWriteCallsCheck->setStatusTip(QStringLiteral(
      "Also repeat a call that changes data after its request may have reached the service"));
  rg->addWidget(BoldLabel("Pause base (s) :", RetryBaseDelayEdit), 0, 0);
  rg->addWidget(RetryBaseDelayEdit, 0, 1);
  rg->addWidget(BoldLabel("Pause ceiling (s) :", RetryMaxDelayEdit), 0, 2);
  rg->addWidget(RetryMaxDelayEdit, 0, 3);
  rg->addWidget(RetryWriteCallsCheck, 0, 4);
  // Equal stretch on columns 1 and 3 lets the two pause fields share the extra width.
  rg->setColumnStretch(1, 1);
  rg->setColumnStretch(3, 1);
  v->addWidget(retries);

  // The token at the bottom, masked until the secrets are shown.
  auto* tokenRow = new QHBoxLayout;
  TokenStack = new QStackedWidget(area);
  TokenStack->setObjectName(QStringLiteral("TokenStack"));
  TokenEdit = new QPlainTextEdit(TokenStack);
  TokenEdit->setObjectName(QStringLiteral("TokenEdit"));
  TokenMask = new QPlainTextEdit(TokenStack);
  TokenMask->setObjectName(QStringLiteral("TokenMask"));
  // These four settings keep the mask from being edited, selected, focused by click or Tab, or
  // given a context menu, so the edit commands, which act on the focused field, do not land on it.
  TokenMask->setReadOnly(true);
  TokenMask->setTextInteractionFlags(Qt::NoTextInteraction);
  TokenMask->setFocusPolicy(Qt::NoFocus);
  TokenMask->setContextMenuPolicy(Qt::NoContextMenu);
  // The first page added becomes the current one, so the edit is page 0 and in front until the
  // stack is switched to the mask.
  TokenStack->addWidget(TokenEdit);
  TokenStack->addWidget(TokenMask);
  TokenStack->setFixedHeight(96);
  ShowSecrets = new QCheckBox(QStringLiteral("Show secrets"), area);
  ShowSecrets->setObjectName(QStringLiteral("ShowSecrets"));
  ShowSecrets->setStatusTip(QStringLiteral("Shows the CertID and the Token in clear"));
  tokenRow->addWidget(BoldLabel(editor::kSessionFields[20].label, TokenEdit));
  tokenRow->addStretch(1);
  tokenRow->addWidget(ShowSecrets);
  v->addLayout(tokenRow);
  v->addWidget(TokenStack);

  // Both pointers are second names for edits already in lineFields_, so the lookup has to follow
  // the two loops that fill it.
  SiteIdEdit = lineFields_[FieldIndex("SiteID")];
  CertIdEdit = lineFields_[FieldIndex("CertID")];
  // From here on the window's eventFilter sees the events of these two edits before the edits do.
  // Both pointers are set first, so the filter can compare against them.
  SiteIdEdit->installEventFilter(this);
  CertIdEdit->installEventFilter(this);

  PM1 = new QMenu(this);
  PM1->setObjectName(QStringLiteral("PM1"));
  for (size_t k = 0; k < editor::kSites.size(); ++k) {
    // The separator goes in before the entry with this index, so exactly that many sites stand
    // above it.
    if (k == editor::kSitesBeforeSeparator) PM1->addSeparator();
    QAction* a = PM1->addAction(QString::fromUtf8(editor::kSites[k].caption));
    // The entry carries its site id itself, because the separator shifts the menu positions after
    // it away from the indexes of kSites.
    a->setData(editor::kSites[k].id);
  }
  parent->layout()->addWidget(area);
}

}  // namespace orvo
