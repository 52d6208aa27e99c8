// SPDX-License-Identifier: GPL-3.0-or-later
// cdio_library.cpp: libcdio and cdio-paranoia opened with dlopen, their functions found through tables.
#include "trkplay/src/cdio_library.h"

#include <dlfcn.h>

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>

#include "trkplay/src/disc.h"

namespace trkplay {
namespace {

CdioLibrary cdioTable{};
ParanoiaLibrary paranoiaTable{};

std::mutex logMutex;
std::string logLast;

void cdioLog(cdio_log_level_t level, const char* message) {
    if (level < CDIO_LOG_WARN || message == nullptr) return;
    std::lock_guard lock(logMutex);
    logLast = message;
}

// The shared library's names: the runtime package's, then the development link's.
void* openLibrary(std::initializer_list<const char*> names, std::string& failure) {
    for (const char* name : names)
        if (void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = ::dlerror();
    failure = std::string("cannot load ") + *names.begin() + " (" + (why ? why : "not found") + ")";
    return nullptr;
}

template <typename Table, typename F>
void bind(void* handle, const char* name, F Table::*slot, Table& table, const char*& missing) {
    if (missing != nullptr) return;
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
        missing = name;
        return;
    }
    F function;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);  // POSIX: dlsym's result is the function
    table.*slot = function;
}

std::string loadCdio() {
    std::string failure;
    void* h = openLibrary({"libcdio.so.19", "libcdio.so"}, failure);
    if (h == nullptr) return failure + "; a drive, a TOC file or an NRG image needs libcdio";
    const char* missing = nullptr;
    CdioLibrary& t = cdioTable;
    bind(h, "cdio_log_set_handler", &CdioLibrary::logSetHandler, t, missing);
    bind(h, "cdio_get_devices_with_cap", &CdioLibrary::getDevicesWithCap, t, missing);
    bind(h, "cdio_get_devices", &CdioLibrary::getDevices, t, missing);
    bind(h, "cdio_free_device_list", &CdioLibrary::freeDeviceList, t, missing);
    bind(h, "cdio_open", &CdioLibrary::open, t, missing);
    bind(h, "cdio_open_cdrdao", &CdioLibrary::openCdrdao, t, missing);
    bind(h, "cdio_open_nrg", &CdioLibrary::openNrg, t, missing);
    bind(h, "cdio_destroy", &CdioLibrary::destroy, t, missing);
    bind(h, "cdio_free", &CdioLibrary::free, t, missing);
    bind(h, "cdio_get_first_track_num", &CdioLibrary::getFirstTrackNum, t, missing);
    bind(h, "cdio_get_num_tracks", &CdioLibrary::getNumTracks, t, missing);
    bind(h, "cdio_get_track_lsn", &CdioLibrary::getTrackLsn, t, missing);
    bind(h, "cdio_get_track_pregap_lsn", &CdioLibrary::getTrackPregapLsn, t, missing);
    bind(h, "cdio_get_track_format", &CdioLibrary::getTrackFormat, t, missing);
    bind(h, "cdio_get_track_preemphasis", &CdioLibrary::getTrackPreemphasis, t, missing);
    bind(h, "cdio_get_track_copy_permit", &CdioLibrary::getTrackCopyPermit, t, missing);
    bind(h, "cdio_get_track_channels", &CdioLibrary::getTrackChannels, t, missing);
    bind(h, "cdio_get_track_isrc", &CdioLibrary::getTrackIsrc, t, missing);
    bind(h, "cdio_get_mcn", &CdioLibrary::getMcn, t, missing);
    bind(h, "cdio_get_cdtext", &CdioLibrary::getCdtext, t, missing);
    bind(h, "cdtext_get_const", &CdioLibrary::cdtextGetConst, t, missing);
    bind(h, "cdio_read_audio_sectors", &CdioLibrary::readAudioSectors, t, missing);
    bind(h, "cdio_lsn_to_msf", &CdioLibrary::lsnToMsf, t, missing);
    bind(h, "cdio_msf_to_lsn", &CdioLibrary::msfToLsn, t, missing);
    bind(h, "cdio_audio_play_msf", &CdioLibrary::audioPlayMsf, t, missing);
    bind(h, "cdio_audio_stop", &CdioLibrary::audioStop, t, missing);
    bind(h, "cdio_audio_read_subchannel", &CdioLibrary::audioReadSubchannel, t, missing);
    if (missing != nullptr) return std::string("the libcdio found lacks ") + missing;
    return {};
}

std::string loadParanoia() {
    std::string failure;
    void* cdda = openLibrary({"libcdio_cdda.so.2", "libcdio_cdda.so"}, failure);
    if (cdda == nullptr) return failure + "; reading audio from a drive needs it";
    void* p = openLibrary({"libcdio_paranoia.so.2", "libcdio_paranoia.so"}, failure);
    if (p == nullptr) return failure + "; reading audio from a drive needs it";
    const char* missing = nullptr;
    ParanoiaLibrary& t = paranoiaTable;
    bind(cdda, "cdio_cddap_identify_cdio", &ParanoiaLibrary::identifyCdio, t, missing);
    bind(cdda, "cdio_cddap_open", &ParanoiaLibrary::open, t, missing);
    bind(cdda, "cdio_cddap_close_no_free_cdio", &ParanoiaLibrary::closeNoFreeCdio, t, missing);
    bind(cdda, "cdio_cddap_messages", &ParanoiaLibrary::messages, t, missing);
    bind(cdda, "cdio_cddap_errors", &ParanoiaLibrary::errors, t, missing);
    bind(p, "cdio_paranoia_init", &ParanoiaLibrary::init, t, missing);
    bind(p, "cdio_paranoia_modeset", &ParanoiaLibrary::modeset, t, missing);
    bind(p, "cdio_paranoia_seek", &ParanoiaLibrary::seek, t, missing);
    bind(p, "cdio_paranoia_read", &ParanoiaLibrary::read, t, missing);
    bind(p, "cdio_paranoia_free", &ParanoiaLibrary::free, t, missing);
    if (missing != nullptr) return std::string("the cdio-paranoia found lacks ") + missing;
    return {};
}

}  // namespace

const CdioLibrary& cdio() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        failure = loadCdio();
        // Before any other libcdio call, so that none of its warnings reach the screen.
        if (failure.empty()) cdioTable.logSetHandler(cdioLog);
    });
    if (!failure.empty()) throw Error(failure);
    return cdioTable;
}

const ParanoiaLibrary& paranoia() {
    cdio();
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] { failure = loadParanoia(); });
    if (!failure.empty()) throw Error(failure);
    return paranoiaTable;
}

std::string lastCdioMessage() {
    std::lock_guard lock(logMutex);
    return logLast;
}

}  // namespace trkplay
