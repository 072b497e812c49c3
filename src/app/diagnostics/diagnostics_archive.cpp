/*
 * Builds a gzip-compressed tar archive in memory through libarchive. The constructor opens the
 * writer with a callback that appends every compressed chunk to bytes_. Each add() writes one
 * header and its data. finish() closes the writer so the gzip and tar trailers are flushed, then
 * hands back the bytes. Calls must go constructor, any number of add(), then finish(). After
 * finish() the writer is gone, so add() throws and a second finish() just returns the same bytes.
 */
#include "app/diagnostics/diagnostics_archive.h"

#include <QDateTime>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tavo {

namespace {

// Only ARCHIVE_FAILED and ARCHIVE_FATAL sit below ARCHIVE_WARN, so warnings pass and only real
// failures throw, carrying the library's message when it has one.
void check(struct archive* archive, int status) {
    if (status < ARCHIVE_WARN)
        throw std::runtime_error(std::string("archive: ") + (archive_error_string(archive) ? archive_error_string(archive) : "failed"));
}

// The write callback. `bytes` is the client data given to archive_write_open2, here &bytes_.
// Returning the full length tells libarchive every byte was taken, so it never retries a partial
// write.
la_ssize_t append(struct archive*, void* bytes, const void* buffer, size_t length) {
    static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

} // namespace

DiagnosticsArchive::DiagnosticsArchive(QString folder) : folder_(std::move(folder)), archive_(archive_write_new()) {
    if (!archive_)
        throw std::runtime_error("archive: out of memory");
    // The filter and format must be set before archive_write_open2; after opening, the library
    // rejects them.
    check(archive_, archive_write_add_filter_gzip(archive_));
    check(archive_, archive_write_set_format_pax_restricted(archive_));
    check(archive_, archive_write_open2(archive_, &bytes_, nullptr, &append, nullptr, nullptr));
}

DiagnosticsArchive::~DiagnosticsArchive() {
    // An archive dropped before finish(), for instance when an add() threw, is freed here without
    // being closed.
    if (archive_)
        archive_write_free(archive_);
}

void DiagnosticsArchive::add(const QString& name, const QByteArray& contents) {
    if (!archive_)
        throw std::logic_error("archive: already finished");
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    // With folder "tavo-diagnostics" and name "versions.txt" the entry is
    // "tavo-diagnostics/versions.txt", so the archive unpacks into one folder.
    const QByteArray path = (folder_ + QLatin1Char('/') + name).toUtf8();
    archive_entry_set_pathname_utf8(entry.get(), path.constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0600);
    // The size must match the bytes written next, or the tar entry would be padded or cut.
    archive_entry_set_size(entry.get(), contents.size());
    archive_entry_set_mtime(entry.get(), QDateTime::currentSecsSinceEpoch(), 0);
    check(archive_, archive_write_header(archive_, entry.get()));
    // Empty contents leave just the header, a zero-length file. A negative write result is turned
    // into a throw that carries the library's error string.
    if (!contents.isEmpty() && archive_write_data(archive_, contents.constData(), size_t(contents.size())) < 0)
        check(archive_, ARCHIVE_FATAL);
}

QByteArray DiagnosticsArchive::finish() {
    if (archive_) {
        // Closing writes the end-of-archive blocks and flushes the gzip stream through the
        // callback; bytes_ is incomplete until then.
        check(archive_, archive_write_close(archive_));
        archive_write_free(archive_);
        archive_ = nullptr;
    }
    return bytes_;
}

} // namespace tavo
