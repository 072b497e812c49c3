#pragma once

#include "boxstore/box_event.h"
#include "boxstore/box_key.h"
#include "boxstore/file_descriptor.h"
#include "boxstore/lock_file.h"
#include "boxstore/subscription.h"
#include "boxstore/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavo::boxstore {

class TypeRegistry;
class WatcherRegistry;
struct Frame;

// One open box: an append-only file of frames, fully loaded into memory and kept locked while
// the box is open. Reads are served from memory. Every change is one batch: applied to memory
// and announced to the key's watchers first, then appended to the file with a single write; a
// failed write is undone in memory (watchers see the previous values again) and reported.
//
// Not thread-safe: one thread owns the store and its boxes. Watch callbacks may read the box
// but not change it.
class Box {
public:
    using Diagnostics = std::function<void(const std::string&)>;

    struct Paths {
        std::string boxFile;
        std::string compactionFile;
        std::string lockFile;
    };

    // Compaction runs after a successful batch once more than this many entries are dead...
    static constexpr std::size_t compactionDeadEntries = 60;
    // ...and dead entries exceed this share of the live ones.
    static constexpr double compactionDeadRatio = 0.15;

    // Opens (or creates) the box: takes the lock, finishes an interrupted compaction, loads the
    // frames and cuts off a torn tail. Throws BoxStoreError (BoxLockedError when the box is
    // held elsewhere).
    Box(std::string name, Paths paths, const TypeRegistry& registry, const Diagnostics& diagnostics);
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return paths_.boxFile; }

    std::optional<Value> get(const BoxKey& key) const;
    bool containsKey(const BoxKey& key) const;
    std::size_t length() const { return entries_.size(); }
    std::vector<BoxKey> keys() const;
    std::vector<Value> values() const;

    void put(const BoxKey& key, Value value);
    // One batch; a key given twice ends with its last value.
    void putAll(std::vector<std::pair<BoxKey, Value>> entries);
    // One batch of deletions of the keys that have a value; nothing is written when none has.
    void deleteAll(const std::vector<BoxKey>& keys);
    // Empties the box and its file; watchers get a deleted event per key that had a value.
    void clear();

    Subscription watch(BoxKey key, std::function<void(const BoxEvent&)> callback);

    // Rewrites the file with the live frames only. Runs by itself after a batch that leaves
    // more than compactionDeadEntries dead entries and a dead/live ratio above
    // compactionDeadRatio; a failure there is reported to the diagnostics and leaves the box
    // as it was.
    void compact();
    std::size_t deadEntries() const { return deadEntries_; }

private:
    struct Entry {
        Value value;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Change {
        BoxKey key;
        std::optional<Value> value; // empty: delete
    };
    struct Undo {
        BoxKey key;
        std::optional<Entry> previous;
    };

    void load();
    void loadValue(Frame&& frame);
    void loadDeletion(const BoxKey& key);
    void resolveBoxFile();
    void writeBatch(std::vector<Change> changes);
    std::vector<Undo> applyToMemory(std::vector<Change>& changes, const std::vector<std::uint32_t>& lengths);
    void rollBack(std::vector<Undo>& undo, std::size_t deadEntriesBefore);
    void appendOnce(const std::vector<std::uint8_t>& bytes);
    void restoreFileEnd();
    void compactIfNeeded();
    void reopenAfterFailedRename();
    void requireWritable() const;
    void notify(const BoxEvent& event) const;
    void diagnose(const std::string& message) const;

    std::string name_;
    Paths paths_;
    const TypeRegistry& registry_;
    const Diagnostics& diagnostics_;
    LockFile lock_;
    FileDescriptor file_;
    std::map<BoxKey, Entry> entries_;
    std::uint64_t writeOffset_ = 0;
    std::size_t deadEntries_ = 0;
    std::shared_ptr<WatcherRegistry> watchers_;
    // Set while a change is being applied, so a watch callback cannot start another one.
    bool changing_ = false;
    // Set when the file end could not be restored after a failed write: appending more would
    // put good frames behind a torn one, where the next open would cut them off.
    std::optional<std::string> unusableReason_;
};

} // namespace tavo::boxstore
