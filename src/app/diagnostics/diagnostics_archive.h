#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct archive;

namespace tavo {

// A gzip-compressed tar archive built in memory, one regular file (mode 0600) after another.
class DiagnosticsArchive {
public:
    // Every entry goes under `folder`/ in the archive.
    explicit DiagnosticsArchive(QString folder);
    ~DiagnosticsArchive();
    DiagnosticsArchive(const DiagnosticsArchive&) = delete;
    DiagnosticsArchive& operator=(const DiagnosticsArchive&) = delete;

    // Throws std::runtime_error when the archive library fails.
    void add(const QString& name, const QByteArray& contents);
    // The archive's bytes; no entry may be added afterwards.
    QByteArray finish();

private:
    QString folder_;
    QByteArray bytes_;
    struct archive* archive_ = nullptr;
};

} // namespace tavo
