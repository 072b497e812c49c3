#pragma once

// A host channel for tests of the daemon client's callers: records every call and answers from a
// per-method script (null when a method has none). A scripted answer may throw, e.g. a
// PlatformException, to stand for a failing daemon.

#include "platform/host_channel.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <mutex>

namespace tavo::test {

struct RecordedCall {
    QString method;
    QVariantMap arguments;
};

class RecordingHostChannel : public HostChannel {
public:
    using Answer = std::function<QVariant(const QVariantMap&)>;

    QString name() const override { return QStringLiteral("test/daemon"); }

    QVariant invokeMethod(const QString& method, const QVariantMap& arguments = {}) override {
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            calls_.append({method, arguments});
            answer = answers_.value(method);
        }
        return answer ? answer(arguments) : QVariant();
    }

    void answer(const QString& method, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.insert(method, std::move(answer));
    }

    QList<RecordedCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Forgets the calls so far (the answers stay).
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    QStringList methods() const {
        QStringList names;
        for (const RecordedCall& call : calls())
            names << call.method;
        return names;
    }

    QList<RecordedCall> callsTo(const QString& method) const {
        QList<RecordedCall> matching;
        for (const RecordedCall& call : calls())
            if (call.method == method)
                matching << call;
        return matching;
    }

private:
    mutable std::mutex mutex_;
    QList<RecordedCall> calls_;
    QMap<QString, Answer> answers_;
};

} // namespace tavo::test
