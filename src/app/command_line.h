#pragma once

#include <QStringList>

#include <cstdio>
#include <optional>

namespace tavo {

// What `tavo` answers from its command line alone, before any window or display connection exists:
// --help and --version print and end the process; a command (`tavo status`, `tavo connect NAME`, …)
// is run against the running app over the session bus. Every other argument (Qt's own -platform …)
// is left to the application.
class CommandLine {
public:
    explicit CommandLine(QStringList arguments);

    // The exit status when the command line was answered here (after printing to out), or nothing
    // when the GUI is to start.
    std::optional<int> answer(std::FILE* out) const;

    static QString helpText();
    static QString versionText();

private:
    QStringList arguments_;
};

} // namespace tavo
