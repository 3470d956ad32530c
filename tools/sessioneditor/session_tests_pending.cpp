// The tests whose service components are not part of the library yet: Finding, Product / Meta
// and Merchandising. Their buttons stay disabled until the components are there and these
// handlers are written like the Trading test.
#include <QPushButton>

#include "tools/sessioneditor/main_form.h"

namespace orvo {

void TMainForm::EnableTestButtons() {
  Button6->setEnabled(true);
  Button9->setEnabled(true);
  Button3->setEnabled(false);
  Button4->setEnabled(false);
  Button7->setEnabled(false);
}

void TMainForm::Button3Click() {}
void TMainForm::Button4Click() {}
void TMainForm::Button7Click() {}

}  // namespace orvo
