#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tavo {

class WindowLifecycleChannel;

// Turns the desktop's ways of asking the app to quit into "onTerminateRequest" on the
// window-lifecycle channel instead of ending the process: SIGTERM and SIGINT (through a
// self-pipe, so the handler only writes a byte) and the quit request of the toolkit (the session
// manager's quit, a platform quit event). The app then ends the process itself.
class TerminationListener : public QObject {
    Q_OBJECT
public:
    explicit TerminationListener(WindowLifecycleChannel& channel);
    ~TerminationListener() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSignalPipeReadable();
    void requestTermination();

    WindowLifecycleChannel& channel_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tavo
