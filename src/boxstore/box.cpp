/*
 * Keeps one box as an in-memory ordered map from key to value plus the offset and length of the
 * frame that holds it, backed by an append-only file. Opening takes the lock, settles a leftover
 * compaction file, opens the box file and replays its frames, cutting off a torn tail. Each change
 * becomes one batch: all frames are encoded first, then memory is updated with an undo record and
 * watchers are told, then the bytes go out in a single write, and a failed write rolls memory
 * back. deadEntries_ counts superseded or deleted frames and triggers compaction, which copies the
 * live frames to a new file, renames it over the box file and rebases the offsets. changing_
 * blocks changes from inside callbacks, and unusableReason_ blocks all later writes once the file
 * end is unknown.
 */
#include "boxstore/box.h"

#include "boxstore/box_compactor.h"
#include "boxstore/box_store_error.h"
#include "boxstore/frame_codec.h"
#include "boxstore/type_registry.h"
#include "boxstore/watcher_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

namespace tavo::boxstore {

namespace {
namespace fs = std::filesystem;

// O_APPEND makes every write land at the current end of the file, whatever writeOffset_ says;
// O_CREAT lets a new box start from an empty file.
constexpr int boxFileFlags = O_RDWR | O_APPEND | O_CREAT;
constexpr std::size_t initialBatchBuffer = 4096;

// A non-empty previous content other than LockFile::content is only reported to the diagnostics;
// the lock is still taken.
LockFile acquireLock(const Box::Paths& paths, const std::string& name, const Box::Diagnostics& diagnostics) {
    std::string previous;
    LockFile lock = LockFile::acquire(paths.lockFile, name, &previous);
    if (!previous.empty() && previous != LockFile::content && diagnostics)
        diagnostics("Box \"" + name + "\": lock file held unexpected content: " + previous);
    return lock;
}

// The error_code overload makes an unreadable path count as absent instead of throwing.
bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A guard that marks a box as changing for the duration of one change.
class ChangingScope {
public:
    // The destructor clears the flag again, so it is cleared even when the change throws.
    explicit ChangingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ChangingScope() { flag_ = false; }
    ChangingScope(const ChangingScope&) = delete;
    ChangingScope& operator=(const ChangingScope&) = delete;

private:
    bool& flag_;
};
} // namespace

Box::Box(std::string name, Paths paths, const TypeRegistry& registry, const Diagnostics& diagnostics)
    : name_(std::move(name)), paths_(std::move(paths)), registry_(registry), diagnostics_(diagnostics),
      lock_(acquireLock(paths_, name_, diagnostics_)), watchers_(std::make_shared<WatcherRegistry>()) {
    // This must run before the open: O_CREAT would create an empty box file, and the leftover
    // compaction file would then be deleted as stale.
    resolveBoxFile();
    file_ = FileDescriptor::open(paths_.boxFile, boxFileFlags);
    load();
}

Box::~Box() = default;

void Box::resolveBoxFile() {
    if (exists(paths_.boxFile)) {
        // A compaction that did not get as far as its rename: the box file is still complete.
        if (::unlink(paths_.compactionFile.c_str()) != 0 && errno != ENOENT)
            throw BoxIoError("Could not remove " + paths_.compactionFile, errno);
        return;
    }
    // A compaction that was interrupted after its copy: the compaction file is the box.
    if (exists(paths_.compactionFile) && ::rename(paths_.compactionFile.c_str(), paths_.boxFile.c_str()) != 0)
        throw BoxIoError("Could not restore " + paths_.boxFile + " from its compaction file", errno);
}

void Box::load() {
    const std::vector<std::uint8_t> bytes = file_.readAll();
    // The callback runs once per frame in file order; a frame without a value is a deletion.
    const auto recoveryPoint = FrameCodec::parse(bytes.data(), bytes.size(), registry_, [this](Frame&& frame) {
        if (frame.value)
            loadValue(std::move(frame));
        else
            loadDeletion(frame.key);
    });
    writeOffset_ = bytes.size();
    if (!recoveryPoint)
        return;
    // Example: 1000 bytes read with a recovery point at 940 cuts 60 bytes and leaves writeOffset_
    // at 940.
    file_.truncate(*recoveryPoint);
    writeOffset_ = *recoveryPoint;
    diagnose("Box \"" + name_ + "\": cut off " + std::to_string(bytes.size() - *recoveryPoint) +
             " bytes of a torn or corrupted tail at offset " + std::to_string(*recoveryPoint) + ".");
}

void Box::loadValue(Frame&& frame) {
    Entry entry{std::move(*frame.value), frame.offset, frame.length};
    // Keys usually grow with the file (activity ids are times), so try the end first.
    if (entries_.empty() || entries_.rbegin()->first < frame.key) {
        entries_.emplace_hint(entries_.end(), std::move(frame.key), std::move(entry));
        return;
    }
    // Reaching here with an existing key means an earlier frame for it is superseded and now
    // counts as dead.
    auto [found, inserted] = entries_.try_emplace(std::move(frame.key));
    if (!inserted)
        ++deadEntries_;
    found->second = std::move(entry);
}

void Box::loadDeletion(const BoxKey& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    // A deletion of a key that has no entry is ignored and not counted.
    ++deadEntries_;
    entries_.erase(found);
}

std::optional<Value> Box::get(const BoxKey& key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    return found->second.value;
}

bool Box::containsKey(const BoxKey& key) const {
    return entries_.contains(key);
}

std::vector<BoxKey> Box::keys() const {
    std::vector<BoxKey> result;
    result.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        result.push_back(key);
    return result;
}

std::vector<Value> Box::values() const {
    std::vector<Value> result;
    result.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        result.push_back(entry.value);
    return result;
}

void Box::put(const BoxKey& key, Value value) {
    std::vector<Change> changes;
    changes.push_back(Change{key, std::move(value)});
    writeBatch(std::move(changes));
}

void Box::putAll(std::vector<std::pair<BoxKey, Value>> entries) {
    std::vector<Change> changes;
    changes.reserve(entries.size());
    for (auto& [key, value] : entries)
        changes.push_back(Change{std::move(key), std::move(value)});
    writeBatch(std::move(changes));
}

void Box::deleteAll(const std::vector<BoxKey>& keys) {
    std::vector<Change> changes;
    std::set<BoxKey> seen;
    for (const BoxKey& key : keys) {
        // Absent keys and repeats are dropped, so each delete frame removes a real entry.
        if (entries_.contains(key) && seen.insert(key).second)
            changes.push_back(Change{key, std::nullopt});
    }
    writeBatch(std::move(changes));
}

void Box::clear() {
    requireWritable();
    ChangingScope scope(changing_);
    // The file is truncated before memory is touched, so a failing truncate leaves the entries as
    // they were.
    file_.truncate(0);
    writeOffset_ = 0;
    deadEntries_ = 0;
    // The map is emptied before any callback runs, so a callback that reads the box already sees
    // it empty.
    const auto removed = std::exchange(entries_, {});
    for (const auto& [key, entry] : removed) {
        if (watchers_->watches(key))
            notify(BoxEvent{key, Value(), true});
    }
}

Subscription Box::watch(BoxKey key, std::function<void(const BoxEvent&)> callback) {
    const std::uint64_t id = watchers_->add(std::move(key), std::move(callback));
    return Subscription(watchers_, id);
}

void Box::writeBatch(std::vector<Change> changes) {
    requireWritable();
    // requireWritable runs first, so even an empty batch is refused from inside a watch callback.
    if (changes.empty())
        return;
    // Encode first: a value that cannot be written (unknown type, oversized key) fails the
    // batch before anything in memory or on disk changes.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(initialBatchBuffer);
    std::vector<std::uint32_t> lengths;
    lengths.reserve(changes.size());
    for (const Change& change : changes)
        lengths.push_back(FrameCodec::encode(bytes, change.key, change.value ? &*change.value : nullptr, registry_));

    {
        ChangingScope scope(changing_);
        const std::size_t deadEntriesBefore = deadEntries_;
        std::vector<Undo> undo = applyToMemory(changes, lengths);
        try {
            appendOnce(bytes);
        } catch (const BoxStoreError&) {
            // Only BoxStoreError is caught here; rollBack restores the previous entries and the
            // dead count.
            rollBack(undo, deadEntriesBefore);
            throw;
        }
        writeOffset_ += bytes.size();
    }
    // The scope above is closed first because compact calls requireWritable, which refuses while
    // changing_ is set.
    compactIfNeeded();
}

std::vector<Box::Undo> Box::applyToMemory(std::vector<Change>& changes, const std::vector<std::uint32_t>& lengths) {
    std::vector<Undo> undo;
    undo.reserve(changes.size());
    std::vector<BoxEvent> events;
    // Offsets follow the batch order from the current file end: with writeOffset_ 500 and lengths
    // 20 and 30, the entries get offsets 500 and 520.
    std::uint64_t offset = writeOffset_;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Change& change = changes[i];
        if (watchers_->watches(change.key))
            events.push_back(BoxEvent{change.key, change.value.value_or(Value()), !change.value});
        Undo step{change.key, std::nullopt};
        auto found = entries_.find(change.key);
        if (found != entries_.end()) {
            step.previous = std::move(found->second);
            // A key given twice in one batch finds the first change's entry here, so that frame
            // also counts as dead.
            ++deadEntries_;
        }
        if (change.value)
            entries_.insert_or_assign(found, change.key, Entry{std::move(*change.value), offset, lengths[i]});
        else if (found != entries_.end())
            entries_.erase(found);
        offset += lengths[i];
        undo.push_back(std::move(step));
    }
    // Watchers hear of the batch once all of it is readable.
    for (const BoxEvent& event : events)
        notify(event);
    return undo;
}

void Box::rollBack(std::vector<Undo>& undo, std::size_t deadEntriesBefore) {
    std::vector<BoxEvent> events;
    // Undoing in reverse means that for a key changed twice, the restoration applied last is the
    // state from before the batch.
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
        if (watchers_->watches(step->key))
            events.push_back(BoxEvent{step->key, step->previous ? step->previous->value : Value(), !step->previous});
        if (step->previous)
            entries_.insert_or_assign(step->key, std::move(*step->previous));
        else
            entries_.erase(step->key);
    }
    // Restored from the snapshot rather than counted down, because deletions of absent keys never
    // raised it.
    deadEntries_ = deadEntriesBefore;
    for (const BoxEvent& event : events)
        notify(event);
}

void Box::appendOnce(const std::vector<std::uint8_t>& bytes) {
    // One write call for the whole batch: the frames reach the file together or the batch fails.
    ssize_t written = 0;
    do {
        written = ::write(file_.get(), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(bytes.size()))
        return;
    // errno is saved before restoreFileEnd, whose truncate may overwrite it; 0 marks a short
    // write.
    const int error = written < 0 ? errno : 0;
    restoreFileEnd();
    const std::string message = "Could not write to box \"" + name_ + "\"";
    if (error != 0)
        throw BoxIoError(message, error);
    throw BoxIoError(message + ": only " + std::to_string(written) + " of " + std::to_string(bytes.size()) +
                     " bytes were written");
}

void Box::restoreFileEnd() {
    try {
        // writeOffset_ has not yet been advanced, so this cuts off exactly the partial bytes of
        // this batch.
        file_.truncate(writeOffset_);
    } catch (const BoxStoreError& error) {
        // No exception is thrown here, so the caller still reports the original write failure;
        // later writes are refused through requireWritable.
        unusableReason_ = "the end of its file could not be restored after a failed write (" + error.toString() + ")";
        diagnose("Box \"" + name_ + "\": " + *unusableReason_);
    }
}

void Box::compactIfNeeded() {
    const std::size_t live = entries_.size();
    const bool manyDead = deadEntries_ > compactionDeadEntries;
    const bool largeShare =
        live == 0 || static_cast<double>(deadEntries_) / static_cast<double>(live) > compactionDeadRatio;
    if (!manyDead || !largeShare)
        return;
    try {
        compact();
    } catch (const BoxStoreError& error) {
        // The batch itself is safely written; a failed compaction leaves the old file in place.
        diagnose("Box \"" + name_ + "\": compaction failed: " + error.toString());
    }
}

void Box::compact() {
    requireWritable();
    ChangingScope scope(changing_);
    std::vector<Entry*> live;
    live.reserve(entries_.size());
    for (auto& [key, entry] : entries_)
        live.push_back(&entry);
    // Sorting by offset keeps the copy reading forwards, which BufferedSource requires; pointers
    // into map nodes stay valid because the map is not modified here.
    std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
    std::vector<BoxCompactor::FrameSpan> spans;
    spans.reserve(live.size());
    for (const Entry* entry : live)
        spans.push_back({entry->offset, entry->length});

    BoxCompactor::writeCompactionFile(file_, paths_.compactionFile, spans);
    // The descriptor is closed before the rename replaces the file it refers to.
    file_.reset();
    if (::rename(paths_.compactionFile.c_str(), paths_.boxFile.c_str()) != 0) {
        const int error = errno;
        ::unlink(paths_.compactionFile.c_str());
        // The old box file is still in place, so the entries and their offsets need no change.
        reopenAfterFailedRename();
        throw BoxIoError("Could not compact box \"" + name_ + "\": renaming the compaction file failed", error);
    }
    file_ = FileDescriptor::open(paths_.boxFile, boxFileFlags);
    std::uint64_t offset = 0;
    // The new file holds the frames back to back in the sorted order: entries at 0 with length 10
    // and at 40 with length 20 become 0 and 10, and writeOffset_ becomes 30.
    for (Entry* entry : live) {
        entry->offset = offset;
        offset += entry->length;
    }
    writeOffset_ = offset;
    deadEntries_ = 0;
}

void Box::reopenAfterFailedRename() {
    // The box file was not replaced, so its frames and their offsets are still valid.
    try {
        file_ = FileDescriptor::open(paths_.boxFile, boxFileFlags);
    } catch (const BoxStoreError& error) {
        unusableReason_ = "its file could not be reopened after a failed compaction (" + error.toString() + ")";
        diagnose("Box \"" + name_ + "\": " + *unusableReason_);
    }
}

void Box::requireWritable() const {
    // changing_ is checked first, so a callback gets the callback error even on a box that is also
    // unusable.
    if (changing_)
        throw BoxStoreError("Box \"" + name_ + "\" cannot be changed from inside one of its watch callbacks.");
    if (unusableReason_)
        throw BoxStoreError("Box \"" + name_ + "\" cannot be written: " + *unusableReason_ + ".");
    if (!file_.isOpen())
        throw BoxStoreError("Box \"" + name_ + "\" has no open file.");
}

void Box::notify(const BoxEvent& event) const {
    // Failures of callbacks are passed to the diagnostics rather than thrown, so one failing
    // watcher does not abort the change.
    watchers_->notify(event, [this](const std::string& failure) {
        diagnose("Box \"" + name_ + "\": a watch callback failed: " + failure);
    });
}

void Box::diagnose(const std::string& message) const {
    // Without a diagnostics function, messages are dropped.
    if (diagnostics_)
        diagnostics_(message);
}

} // namespace tavo::boxstore
