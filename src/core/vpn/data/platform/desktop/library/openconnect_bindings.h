/*
 * Declares one typed wrapper per libopenconnect function, each backed by a cached function pointer
 * that starts out null. Each pointer's type is taken with decltype from the header's own
 * declaration, so the cast in bind always yields the exact signature the wrapper calls. The shared
 * DynamicLibrary keeps the handle open for as long as these bindings, and any pointer cached from
 * them, can still be used.
 */
#pragma once

#include "core/vpn/data/platform/desktop/library/dynamic_library.h"

#include <openconnect.h>

#include <memory>

namespace tavo::vpn {

// The libopenconnect functions the worker uses, each bound by name from the opened library the
// first time it is called; a missing symbol fails that call with std::runtime_error. The header
// only supplies the types: the library itself is never linked.
class OpenConnectBindings {
public:
    // Holds a share of the library, so the handle stays open while this object lives, even after
    // the opener drops its own pointer.
    explicit OpenConnectBindings(std::shared_ptr<DynamicLibrary> library) : library_(std::move(library)) {}

    int init_ssl();
    openconnect_info* vpninfo_new(const char* useragent, openconnect_validate_peer_cert_vfn certCallback,
                                  openconnect_write_new_config_vfn configWriter,
                                  openconnect_process_auth_form_vfn authFormCallback, openconnect_progress_vfn progress,
                                  void* privdata);
    void set_xmlpost(openconnect_info* info, int enable);
    void set_pfs(openconnect_info* info, unsigned int enable);
    int disable_dtls(openconnect_info* info);
    void set_stats_handler(openconnect_info* info, openconnect_stats_vfn handler);
    void set_reconnected_handler(openconnect_info* info, openconnect_reconnected_vfn handler);
    void set_loglevel(openconnect_info* info, int level);
    int setup_cmd_pipe(openconnect_info* info);
    int parse_url(openconnect_info* info, const char* url);
    int obtain_cookie(openconnect_info* info);
    int make_cstp_connection(openconnect_info* info);
    int setup_dtls(openconnect_info* info, int attemptPeriod);
    int setup_tun_fd(openconnect_info* info, int tunFd);
    int get_ip_info(openconnect_info* info, const oc_ip_info** ipInfo, const oc_vpn_option** cstpOptions,
                    const oc_vpn_option** dtlsOptions);
    int mainloop(openconnect_info* info, int reconnectTimeout, int reconnectInterval);
    void vpninfo_free(openconnect_info* info);
    int set_option_value(oc_form_opt* option, const char* value);

private:
    template <typename Function>
    Function* bind(Function*& cache, const char* name) {
        if (!cache)
            cache = reinterpret_cast<Function*>(library_->symbol(name));
        return cache;
    }

    std::shared_ptr<DynamicLibrary> library_;
    // A null pointer means the name has not been looked up yet. Each type matches its declaration
    // in openconnect.h.
    decltype(openconnect_init_ssl)* initSsl_ = nullptr;
    decltype(openconnect_vpninfo_new)* vpninfoNew_ = nullptr;
    decltype(openconnect_set_xmlpost)* setXmlpost_ = nullptr;
    decltype(openconnect_set_pfs)* setPfs_ = nullptr;
    decltype(openconnect_disable_dtls)* disableDtls_ = nullptr;
    decltype(openconnect_set_stats_handler)* setStatsHandler_ = nullptr;
    decltype(openconnect_set_reconnected_handler)* setReconnectedHandler_ = nullptr;
    decltype(openconnect_set_loglevel)* setLoglevel_ = nullptr;
    decltype(openconnect_setup_cmd_pipe)* setupCmdPipe_ = nullptr;
    decltype(openconnect_parse_url)* parseUrl_ = nullptr;
    decltype(openconnect_obtain_cookie)* obtainCookie_ = nullptr;
    decltype(openconnect_make_cstp_connection)* makeCstpConnection_ = nullptr;
    decltype(openconnect_setup_dtls)* setupDtls_ = nullptr;
    decltype(openconnect_setup_tun_fd)* setupTunFd_ = nullptr;
    decltype(openconnect_get_ip_info)* getIpInfo_ = nullptr;
    decltype(openconnect_mainloop)* mainloop_ = nullptr;
    decltype(openconnect_vpninfo_free)* vpninfoFree_ = nullptr;
    decltype(openconnect_set_option_value)* setOptionValue_ = nullptr;
};

} // namespace tavo::vpn
