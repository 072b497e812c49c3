/*
 * Adapts the library's C callbacks to one handler object per thread. The static entry points
 * ignore the library's private-data pointer and forward to the handler most recently constructed
 * on the calling thread, through a thread_local pointer. The handler fills the login form from its
 * stored credentials and rejects every certificate the library asks about. Once markConnected()
 * has run, it turns stats and reconnect callbacks into calls on its sinks; dispose() stops that
 * forwarding.
 */
#include "core/vpn/data/platform/desktop/worker/openconnect_event_handler.h"

#include "core/vpn/data/platform/desktop/library/openconnect_bindings.h"

namespace tavo::vpn {

namespace {

// Set by the constructor and cleared by dispose() only if it still points at that handler, so a
// second handler built on the same thread takes over from the first.
thread_local OpenConnectEventHandler* currentHandler = nullptr;

// With no handler on this thread the form is refused (-1), and certEntry below rejects the
// certificate (1).
int authFormEntry(void* /*privdata*/, oc_auth_form* form) {
    return currentHandler ? currentHandler->_processAuthForm(form) : -1;
}

int certEntry(void* /*privdata*/, const char* reason) {
    return currentHandler ? currentHandler->_validatePeerCert(reason) : 1;
}

void statsEntry(void* /*privdata*/, const oc_stats* stats) {
    if (currentHandler)
        currentHandler->_onStatsCallback(stats);
}

void reconnectedEntry(void* /*privdata*/) {
    if (currentHandler)
        currentHandler->_onReconnected();
}

} // namespace

OpenConnectEventHandler::OpenConnectEventHandler(StatsSink statsSink, QString username, QString password, Clock clock)
    : statsSink_(std::move(statsSink)), username_(std::move(username)), password_(std::move(password)),
      clock_(std::move(clock)) {
    currentHandler = this;
}

OpenConnectEventHandler::~OpenConnectEventHandler() {
    dispose();
}

openconnect_process_auth_form_vfn OpenConnectEventHandler::authFormCallback() const {
    return &authFormEntry;
}

openconnect_validate_peer_cert_vfn OpenConnectEventHandler::certCallback() const {
    return &certEntry;
}

openconnect_stats_vfn OpenConnectEventHandler::statsCallback() const {
    return &statsEntry;
}

openconnect_reconnected_vfn OpenConnectEventHandler::reconnectedCallback() const {
    return &reconnectedEntry;
}

void OpenConnectEventHandler::markConnected() {
    connectedAt_ = clock_();
    connected_ = true;
}

void OpenConnectEventHandler::dispose() {
    // Cleared before the disposed check, so a repeated dispose() still ends stats and reconnect
    // forwarding.
    connected_ = false;
    if (disposed_)
        return;
    disposed_ = true;
    if (currentHandler == this)
        currentHandler = nullptr;
}

int OpenConnectEventHandler::fillOption(oc_form_opt* option, const QString& value) {
    // An empty credential leaves the option as the library filled it and counts as success; only
    // missing bindings abort the form.
    if (value.isEmpty())
        return 0;
    if (!bindings_)
        return -1;
    // The copy lives until the call returns; the library keeps its own.
    const QByteArray copy = value.toUtf8();
    bindings_->set_option_value(option, copy.constData());
    return 0;
}

int OpenConnectEventHandler::_processAuthForm(oc_auth_form* form) {
    if (!form)
        return -1;
    // Exceptions must not unwind into the C library that called in, so any throw ends the form
    // with -1.
    try {
        for (oc_form_opt* option = form->opts; option; option = option->next) {
            if (option->flags & OC_FORM_OPT_IGNORE)
                continue;
            int filled = 0;
            // Options of any other type are left as they are and do not fail the form.
            if (option->type == OC_FORM_OPT_TEXT)
                filled = fillOption(option, username_);
            else if (option->type == OC_FORM_OPT_PASSWORD)
                filled = fillOption(option, password_);
            if (filled != 0)
                return -1;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

int OpenConnectEventHandler::_validatePeerCert(const char* /*reason*/) {
    // Only certificates the library could not verify through the system trust store reach this
    // point; none of them is accepted.
    return 1;
}

void OpenConnectEventHandler::_onStatsCallback(const oc_stats* stats) {
    if (!connected_ || !stats)
        return;
    // A throwing sink is swallowed, since no exception may reach the library.
    try {
        // Whole seconds since markConnected(), truncated: 90500 ms gives 90; 0 if no connection
        // time was recorded.
        const qint64 duration = connectedAt_ ? connectedAt_->msecsTo(clock_()) / 1000 : 0;
        statsSink_(VpnStats{
            .bytesSent = static_cast<qint64>(stats->tx_bytes),
            .bytesReceived = static_cast<qint64>(stats->rx_bytes),
            .packetsSent = static_cast<qint64>(stats->tx_pkts),
            .packetsReceived = static_cast<qint64>(stats->rx_pkts),
            .durationSeconds = duration,
        });
    } catch (...) {
    }
}

void OpenConnectEventHandler::_onReconnected() {
    // Runs only while connected and only when a reconnected sink has been set; exceptions from it
    // are swallowed as with stats.
    if (!connected_ || !reconnectedSink_)
        return;
    try {
        reconnectedSink_();
    } catch (...) {
    }
}

} // namespace tavo::vpn
