/*
 * One static helper writes a QDateTime into a protobuf Timestamp with millisecond precision.
 */
#pragma once

#include <QDateTime>

#include <google/protobuf/timestamp.pb.h>

namespace tavo::devbackend {

// QDateTime → google.protobuf.Timestamp.
class ProtoTime {
public:
    static void fill(google::protobuf::Timestamp* timestamp, const QDateTime& time);
};

} // namespace tavo::devbackend
