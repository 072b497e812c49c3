#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace tavo {

// One operation that any number of callers wait for together; each waiter sees its outcome.
class SharedOperation : public QObject {
    Q_OBJECT
public:
    // Starts `operation` at once (it may even end before this returns); `onFinished` runs when it
    // has ended, before the waiters resume.
    static std::shared_ptr<SharedOperation> start(std::function<QCoro::Task<void>()> operation,
                                                  std::function<void(SharedOperation*)> onFinished);
    bool isDone() const { return done_; }
    // Completes when the operation has; rethrows its failure.
    QCoro::Task<void> wait();

Q_SIGNALS:
    void finished();

private:
    static QCoro::Task<void> run(std::shared_ptr<SharedOperation> self, std::function<QCoro::Task<void>()> operation,
                                 std::function<void(SharedOperation*)> onFinished);

    bool done_ = false;
    std::exception_ptr failure_;
};

} // namespace tavo
