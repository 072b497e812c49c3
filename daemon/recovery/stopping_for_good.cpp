/*
 * Decides, as the daemon stops, whether systemd will start it again. It finds the unit of the
 * calling process, connects to systemd, and lists the units that have a stop job. It then asks
 * which socket units trigger that service. A trigger socket found among the stopping units means
 * it is going away together with the service. Any failure along the way gives false.
 */
#include "recovery/stopping_for_good.h"

#include "daemon_log.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tavo::daemon {
namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
// Five seconds, in microseconds, for each bus call, so a systemd that does not answer cannot hold
// this check forever.
constexpr uint64_t kCallTimeoutUsec = 5'000'000;

struct BusUnref {
    // Flushes any queued messages before closing the connection and dropping the reference.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

// systemd's private socket answers root even where no system bus runs; the system bus otherwise.
Bus connectToSystemd() {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, "unix:path=/run/systemd/private") >= 0 &&
        sd_bus_start(bus) >= 0) {
        sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
        return Bus(bus);
    }
    // Whichever step of the private-socket attempt failed, the half-made bus is released here
    // before the system bus is tried.
    sd_bus_unref(bus);
    bus = nullptr;
    if (sd_bus_open_system(&bus) < 0)
        return nullptr;
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
    return Bus(bus);
}

std::vector<std::string> socketsThatStart(sd_bus* bus, const std::string& unit) {
    char* path = nullptr;
    // A unit's object path holds its name in escaped form; the encoded path is freed once the
    // property call returns.
    if (sd_bus_path_encode("/org/freedesktop/systemd1/unit", unit.c_str(), &path) < 0)
        return {};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char** triggeredBy = nullptr;
    const int result =
        sd_bus_get_property_strv(bus, kSystemd, path, "org.freedesktop.systemd1.Unit", "TriggeredBy", &error, &triggeredBy);
    std::free(path);
    if (result < 0) {
        logError(LogCategory::Daemon, std::string("无法向 systemd 查询 ") + unit + ": " +
                                          (error.message ? error.message : "unknown error"));
        sd_bus_error_free(&error);
        return {};
    }
    std::vector<std::string> sockets;
    // Only names ending in .socket are kept; every string and the array itself are freed, as the
    // property call hands them to the caller.
    for (char** name = triggeredBy; name && *name; ++name) {
        if (std::string(*name).ends_with(".socket"))
            sockets.emplace_back(*name);
        std::free(*name);
    }
    std::free(triggeredBy);
    return sockets;
}

// The units with a queued or running stop job.
std::vector<std::string> unitsBeingStopped(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::vector<std::string> units;
    if (sd_bus_call_method(bus, kSystemd, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager", "ListJobs",
                           &error, &reply, "") < 0) {
        logError(LogCategory::Daemon, std::string("无法向 systemd 查询任务: ") +
                                          (error.message ? error.message : "unknown error"));
        sd_bus_error_free(&error);
        return units;
    }
    // Each job is (id, unit, job type, job state, job path, unit path); only the job type is
    // tested. If the array cannot be entered, no unit is listed.
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(usssoo)") >= 0) {
        uint32_t id = 0;
        const char *unit = nullptr, *type = nullptr, *state = nullptr, *jobPath = nullptr, *unitPath = nullptr;
        while (sd_bus_message_read(reply, "(usssoo)", &id, &unit, &type, &state, &jobPath, &unitPath) > 0) {
            if (std::string(type) == "stop")
                units.emplace_back(unit);
        }
    }
    sd_bus_message_unref(reply);
    return units;
}

} // namespace

bool stoppingForGood() {
    char* unit = nullptr;
    // Pid 0 names the calling process; a machine not booted with systemd, or a process outside any
    // unit, gives false.
    if (sd_booted() <= 0 || sd_pid_get_unit(0, &unit) < 0)
        return false;
    const std::string service = unit;
    std::free(unit);

    const Bus bus = connectToSystemd();
    if (!bus) {
        logError(LogCategory::Daemon, "无法连接 systemd，按重启处理");
        return false;
    }
    const std::vector<std::string> stopping = unitsBeingStopped(bus.get());
    // Only a trigger socket with its own stop job counts; when only the service is being stopped,
    // no socket matches.
    for (const std::string& socket : socketsThatStart(bus.get(), service)) {
        if (std::find(stopping.begin(), stopping.end(), socket) != stopping.end()) {
            logDefault(LogCategory::Daemon, socket + " 也在停止：守护进程不会再被启动");
            return true;
        }
    }
    return false;
}

} // namespace tavo::daemon
