// The Product / Meta test waits for the Product and Product Metadata components, which are not
// part of the library yet: its button stays disabled until they are there and this handler is
// written like the Merchandising test.
#include <QPushButton>

#include "tools/sessioneditor/main_form.h"

namespace orvo {

void TMainForm::EnableTestButtons() {
  for (QPushButton* b : {Button6, Button9, Button3, Button7}) b->setEnabled(true);
  Button4->setEnabled(false);
}

void TMainForm::Button4Click() {}

}  // namespace orvo
