#pragma once

namespace zelvor {

// Qt's own texts (dialog buttons, the file dialog, its questions) in Chinese, whatever the
// system's language; false when the translations are not installed.
bool InstallChineseQtTexts();

}  // namespace zelvor
