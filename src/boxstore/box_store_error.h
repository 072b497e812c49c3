#pragma once

#include <stdexcept>
#include <string>

namespace tavo::boxstore {

// The one base of every failure the box store reports. `typeName` names the kind of failure for
// log lines such as "load settings failed: BoxIoError(...)".
class BoxStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    virtual std::string typeName() const { return "BoxStoreError"; }
    // "TypeName(message)": what a log line shows of the failure.
    std::string toString() const;
};

// A system call on a box file, its lock file or its compaction file failed.
class BoxIoError : public BoxStoreError {
public:
    BoxIoError(const std::string& message, int errorNumber);
    // A failure without an error number, such as a short write.
    explicit BoxIoError(const std::string& message) : BoxStoreError(message), errorNumber_(0) {}

    std::string typeName() const override { return "BoxIoError"; }
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// The bytes of a box file cannot be decoded (beyond a torn tail, which is cut off at open).
class BoxFormatError : public BoxStoreError {
public:
    using BoxStoreError::BoxStoreError;

    std::string typeName() const override { return "BoxFormatError"; }
};

// A value names a type that has no registered adapter (when writing or reading).
class UnknownTypeError : public BoxStoreError {
public:
    using BoxStoreError::BoxStoreError;

    std::string typeName() const override { return "UnknownTypeError"; }
};

// Another process (or another store in this process) holds the box's lock file.
class BoxLockedError : public BoxStoreError {
public:
    using BoxStoreError::BoxStoreError;

    std::string typeName() const override { return "BoxLockedError"; }
};

} // namespace tavo::boxstore
