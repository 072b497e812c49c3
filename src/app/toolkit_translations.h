#pragma once

#include <QCoreApplication>
#include <QTranslator>

namespace tavo {

// Qt's own texts (standard dialog buttons, a text field's context menu) in Chinese like the rest of
// the interface, from the toolkit's installed translations. Without them installed the toolkit's
// English texts stay; nothing else changes.
class ToolkitTranslations {
public:
    // Loads the catalogue and installs it into application; false when none was found.
    bool install(QCoreApplication& application);

private:
    QTranslator translator_;
};

} // namespace tavo
