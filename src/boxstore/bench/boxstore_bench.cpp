// The box store on an activity box shaped like the app's: 1000 records plus 60 dead entries.
// Each figure stands beside BM_ReadFileBytes, the time to read the same file into memory.

#include "app/record_adapters.h"
#include "boxstore/box_store.h"
#include "features/logs/domain/entities/activity_record.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tavo::ActivityRecord;
using tavo::ActivityType;
using tavo::boxstore::Box;
using tavo::boxstore::BoxKey;
using tavo::boxstore::BoxStore;
using tavo::boxstore::Value;

constexpr int liveRecords = 1000;
constexpr int deadEntries = 60;
constexpr int batchSize = 10;
const std::string boxName = "activity_records_box";

// Messages of the kinds the app records.
const char* const messages[] = {
    "连接成功",        "获取接入点列表: 网络连接失败，请检查网络设置",
    "DTLS 设置已更新", "VPN: Connected as 192.168.231.17, using SSL + LZ4, with DTLS in progress",
    "主题模式已更新",  "签发连接凭据: 登录已过期，请重新登录",
};

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "boxstore-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::unique_ptr<BoxStore> makeStore(const std::string& folder) {
    auto store = std::make_unique<BoxStore>(folder);
    tavo::registerRecordAdapters(*store);
    return store;
}

// Records with distinct, increasing ids, as ActivityRecord::create makes them.
class RecordMaker {
public:
    std::pair<BoxKey, Value> next() {
        const qint64 micros = startMicros_ + counter_ * 1537;
        const auto type = static_cast<ActivityType>(counter_ % 4);
        const ActivityRecord record{QString::number(micros), QString::fromUtf8(messages[counter_ % 6]),
                                    QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC), type};
        ++counter_;
        return {record.id.toStdString(), Value::record(record)};
    }
    std::vector<std::pair<BoxKey, Value>> batch(int count) {
        std::vector<std::pair<BoxKey, Value>> records;
        for (int i = 0; i < count; ++i)
            records.push_back(next());
        return records;
    }

private:
    qint64 startMicros_ = 1700000000000000;
    qint64 counter_ = 0;
};

// Writes the box file: 1000 records, then 60 of them saved again (60 dead entries, one short of
// an automatic compaction).
void prepareActivityBox(const std::string& folder, RecordMaker& maker) {
    auto store = makeStore(folder);
    Box& box = store->openBox(boxName);
    auto records = maker.batch(liveRecords);
    box.putAll(records);
    records.resize(deadEntries);
    box.putAll(records);
    if (box.deadEntries() != deadEntries || box.length() != liveRecords)
        throw std::runtime_error("unexpected box shape");
}

std::vector<char> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    ::fstat(fd, &status);
    std::vector<char> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

std::uint64_t writeCallCount() {
    std::ifstream io("/proc/thread-self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "syscw:")
            return value;
    }
    return 0;
}

void BM_ReadFileBytes(benchmark::State& state) {
    TemporaryFolder folder;
    RecordMaker maker;
    prepareActivityBox(folder.path(), maker);
    const std::string path = folder.path() + "/" + boxName + ".box";
    for (auto _ : state)
        benchmark::DoNotOptimize(readWholeFile(path));
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMicrosecond);

// The least an open must do: read the file and check every frame's CRC-32 (no decoding), with
// the store's own CRC-32 (libdeflate).
void BM_ReadAndChecksumFrames(benchmark::State& state) {
    TemporaryFolder folder;
    RecordMaker maker;
    prepareActivityBox(folder.path(), maker);
    const std::string path = folder.path() + "/" + boxName + ".box";
    for (auto _ : state) {
        const auto bytes = readWholeFile(path);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t offset = 0;
        std::uint32_t good = 0;
        while (bytes.size() - offset >= 8) {
            std::uint32_t length = 0;
            std::memcpy(&length, data + offset, 4); // little-endian host
            std::uint32_t stored = 0;
            std::memcpy(&stored, data + offset + length - 4, 4);
            good += ::libdeflate_crc32(0, data + offset, length - 4) == stored;
            offset += length;
        }
        benchmark::DoNotOptimize(good);
    }
}
BENCHMARK(BM_ReadAndChecksumFrames)->Unit(benchmark::kMicrosecond);

// Open: lock, read, verify every frame's checksum, decode every record. Closing the box again
// (freeing the records, unlocking) is left out of the time.
void BM_OpenActivityBox(benchmark::State& state) {
    TemporaryFolder folder;
    RecordMaker maker;
    prepareActivityBox(folder.path(), maker);
    for (auto _ : state) {
        auto store = makeStore(folder.path());
        Box& box = store->openBox(boxName);
        benchmark::DoNotOptimize(box.length());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenActivityBox)->Unit(benchmark::kMicrosecond);

// One batch of 10 new records (a burst of activity). The batches are made beforehand; a fixed
// number of iterations keeps the file small and makes the write-call count checkable from
// outside (scripts/bench-boxstore runs it under strace).
constexpr int appendIterations = 1000;

void BM_AppendBatchOf10(benchmark::State& state) {
    TemporaryFolder folder;
    RecordMaker maker;
    prepareActivityBox(folder.path(), maker);
    auto store = makeStore(folder.path());
    Box& box = store->openBox(boxName);
    std::vector<std::vector<std::pair<BoxKey, Value>>> batches;
    for (int i = 0; i < appendIterations; ++i)
        batches.push_back(maker.batch(batchSize));

    std::size_t next = 0;
    const auto writeCallsBefore = writeCallCount();
    for (auto _ : state)
        box.putAll(std::move(batches[next++ % batches.size()]));
    const auto writeCalls = writeCallCount() - writeCallsBefore;
    state.counters["write_calls_per_batch"] =
        benchmark::Counter(static_cast<double>(writeCalls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AppendBatchOf10)->Unit(benchmark::kMicrosecond)->Iterations(appendIterations);

// The same number of bytes as one batch of 10 records, appended with one plain write call.
void BM_RawAppendOfABatchsBytes(benchmark::State& state) {
    TemporaryFolder folder;
    RecordMaker maker;
    prepareActivityBox(folder.path(), maker);
    const std::string path = folder.path() + "/" + boxName + ".box";
    const auto before = std::filesystem::file_size(path);
    {
        auto store = makeStore(folder.path());
        store->openBox(boxName).putAll(maker.batch(batchSize));
    }
    const std::vector<char> bytes(std::filesystem::file_size(path) - before, 'x');
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (auto _ : state) {
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write failed");
    }
    ::close(fd);
    state.counters["batch_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RawAppendOfABatchsBytes)->Unit(benchmark::kMicrosecond)->Iterations(appendIterations);

// Compaction of the 1000 live records after 60 more were saved again; the copy includes the
// fdatasync that makes the new file durable before it replaces the old one.
void BM_CompactActivityBox(benchmark::State& state) {
    TemporaryFolder folder;
    RecordMaker maker;
    prepareActivityBox(folder.path(), maker);
    auto store = makeStore(folder.path());
    Box& box = store->openBox(boxName);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::pair<BoxKey, Value>> again;
        const auto keys = box.keys();
        for (int i = 0; i < deadEntries; ++i)
            again.emplace_back(keys[static_cast<std::size_t>(i)], *box.get(keys[static_cast<std::size_t>(i)]));
        box.putAll(std::move(again));
        state.ResumeTiming();
        box.compact();
    }
}
BENCHMARK(BM_CompactActivityBox)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
