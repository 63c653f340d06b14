#include "AppSetup.h"

#include <QApplication>
#include <QFontDatabase>

namespace quarn::ui {

void SetUpApplication() { QApplication::setApplicationName("QUARN Evaluation Software"); }

std::thread ReadFontsAhead() {
  return std::thread([] { QFontDatabase::families(); });
}

}  // namespace quarn::ui
