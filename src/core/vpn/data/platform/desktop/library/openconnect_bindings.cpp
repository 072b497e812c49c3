/*
 * Forwards each libopenconnect call to the function pointer that bind resolves and caches, so
 * every wrapper takes the library function's own arguments and gives back its result unchanged.
 * The first call of a wrapper looks its name up in the opened library, and later calls reuse the
 * cached pointer. When the lookup fails, std::runtime_error leaves the wrapper before the library
 * function runs, so none of that call's effects happen.
 */
#include "core/vpn/data/platform/desktop/library/openconnect_bindings.h"

namespace tavo::vpn {

int OpenConnectBindings::init_ssl() {
    // The returned int is the library's own status, passed on as is.
    return bind(initSsl_, "openconnect_init_ssl")();
}

openconnect_info* OpenConnectBindings::vpninfo_new(const char* useragent,
                                                   openconnect_validate_peer_cert_vfn certCallback,
                                                   openconnect_write_new_config_vfn configWriter,
                                                   openconnect_process_auth_form_vfn authFormCallback,
                                                   openconnect_progress_vfn progress, void* privdata) {
    // The six arguments go through in the same order. The returned handle is the info that every
    // other wrapper here takes, and it is released only through vpninfo_free.
    return bind(vpninfoNew_, "openconnect_vpninfo_new")(useragent, certCallback, configWriter, authFormCallback,
                                                        progress, privdata);
}

void OpenConnectBindings::set_xmlpost(openconnect_info* info, int enable) {
    bind(setXmlpost_, "openconnect_set_xmlpost")(info, enable);
}

void OpenConnectBindings::set_pfs(openconnect_info* info, unsigned int enable) {
    bind(setPfs_, "openconnect_set_pfs")(info, enable);
}

int OpenConnectBindings::disable_dtls(openconnect_info* info) {
    return bind(disableDtls_, "openconnect_disable_dtls")(info);
}

void OpenConnectBindings::set_stats_handler(openconnect_info* info, openconnect_stats_vfn handler) {
    bind(setStatsHandler_, "openconnect_set_stats_handler")(info, handler);
}

void OpenConnectBindings::set_reconnected_handler(openconnect_info* info, openconnect_reconnected_vfn handler) {
    bind(setReconnectedHandler_, "openconnect_set_reconnected_handler")(info, handler);
}

void OpenConnectBindings::set_loglevel(openconnect_info* info, int level) {
    bind(setLoglevel_, "openconnect_set_loglevel")(info, level);
}

int OpenConnectBindings::setup_cmd_pipe(openconnect_info* info) {
    // The int result is returned as the library gives it; telling a descriptor from a failure is
    // left to the caller.
    return bind(setupCmdPipe_, "openconnect_setup_cmd_pipe")(info);
}

int OpenConnectBindings::parse_url(openconnect_info* info, const char* url) {
    return bind(parseUrl_, "openconnect_parse_url")(info, url);
}

int OpenConnectBindings::obtain_cookie(openconnect_info* info) {
    return bind(obtainCookie_, "openconnect_obtain_cookie")(info);
}

int OpenConnectBindings::make_cstp_connection(openconnect_info* info) {
    return bind(makeCstpConnection_, "openconnect_make_cstp_connection")(info);
}

int OpenConnectBindings::setup_dtls(openconnect_info* info, int attemptPeriod) {
    return bind(setupDtls_, "openconnect_setup_dtls")(info, attemptPeriod);
}

int OpenConnectBindings::setup_tun_fd(openconnect_info* info, int tunFd) {
    return bind(setupTunFd_, "openconnect_setup_tun_fd")(info, tunFd);
}

int OpenConnectBindings::get_ip_info(openconnect_info* info, const oc_ip_info** ipInfo,
                                     const oc_vpn_option** cstpOptions, const oc_vpn_option** dtlsOptions) {
    return bind(getIpInfo_, "openconnect_get_ip_info")(info, ipInfo, cstpOptions, dtlsOptions);
}

int OpenConnectBindings::mainloop(openconnect_info* info, int reconnectTimeout, int reconnectInterval) {
    // This blocks for as long as the library's loop runs. The session ends it by writing a cancel
    // command to the descriptor set up through setup_cmd_pipe.
    return bind(mainloop_, "openconnect_mainloop")(info, reconnectTimeout, reconnectInterval);
}

void OpenConnectBindings::vpninfo_free(openconnect_info* info) {
    // The symbol lookup can still throw here on a missing function, so a clean-up path that frees
    // the handle may see std::runtime_error.
    bind(vpninfoFree_, "openconnect_vpninfo_free")(info);
}

int OpenConnectBindings::set_option_value(oc_form_opt* option, const char* value) {
    // Unlike the other wrappers, this one works on a single authentication form option rather than
    // on a session handle.
    return bind(setOptionValue_, "openconnect_set_option_value")(option, value);
}

} // namespace tavo::vpn
