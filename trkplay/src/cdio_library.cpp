// SPDX-License-Identifier: GPL-3.0-or-later
// cdio_library.cpp: libcdio and cdio-paranoia opened with dlopen, their functions bound into tables.
#include "trkplay/src/cdio_library.h"

#include <mutex>
#include <string>

#include "common/dynamic_library.h"
#include "trkplay/src/disc.h"

namespace trkplay {
namespace {

// Opens the shared libraries at run time and hands out tables of their functions, so that a
// program can start without them. cdio() and paranoia() each load once, under their own once_flag,
// and keep the reason for a failure; every later call then throws that same reason. paranoia()
// goes through cdio() first, so libcdio and its log handler are in place before the other two
// libraries. Messages from libcdio arrive in cdioLog, and lastCdioMessage reads the newest one
// back under the same mutex.
CdioLibrary cdioTable{};
// Filled by loadParanoia; paranoia() is the way to it, as a failed load can leave it partly bound.
ParanoiaLibrary paranoiaTable{};

// Guards logLast, which the log callback writes and lastCdioMessage reads, possibly from different
// threads.
std::mutex logMutex;
std::string logLast;

// Debug and info messages are dropped. A later warning replaces an earlier one: no history is
// kept.
void cdioLog(cdio_log_level_t level, const char* message) {
    if (level < CDIO_LOG_WARN || message == nullptr) return;
    std::lock_guard lock(logMutex);
    logLast = message;
}

// Returns "" on success, else the reason as text. Nothing is thrown for a missing library, because
// an exception leaving call_once would leave its flag unset and the load would run again on the
// next call.
std::string loadCdio() {
    std::string why;
    // The versioned name comes first, the plain one second.
    void* h = common::openLibrary({"libcdio.so.19", "libcdio.so"}, why);
    if (h == nullptr) return "cannot load libcdio (" + why + "), which a drive, a TOC file or an NRG image needs";
    common::SymbolBinder need{h};
    CdioLibrary& t = cdioTable;
    need(t.logSetHandler, "cdio_log_set_handler");
    need(t.getDevicesWithCap, "cdio_get_devices_with_cap");
    need(t.getDevices, "cdio_get_devices");
    need(t.freeDeviceList, "cdio_free_device_list");
    need(t.open, "cdio_open");
    need(t.openCdrdao, "cdio_open_cdrdao");
    need(t.openNrg, "cdio_open_nrg");
    need(t.destroy, "cdio_destroy");
    need(t.free, "cdio_free");
    need(t.getFirstTrackNum, "cdio_get_first_track_num");
    need(t.getNumTracks, "cdio_get_num_tracks");
    need(t.getTrackLsn, "cdio_get_track_lsn");
    need(t.getTrackPregapLsn, "cdio_get_track_pregap_lsn");
    need(t.getTrackFormat, "cdio_get_track_format");
    need(t.getTrackPreemphasis, "cdio_get_track_preemphasis");
    need(t.getTrackCopyPermit, "cdio_get_track_copy_permit");
    need(t.getTrackChannels, "cdio_get_track_channels");
    need(t.getTrackIsrc, "cdio_get_track_isrc");
    need(t.getMcn, "cdio_get_mcn");
    need(t.getCdtext, "cdio_get_cdtext");
    need(t.cdtextGetConst, "cdtext_get_const");
    need(t.readAudioSectors, "cdio_read_audio_sectors");
    need(t.lsnToMsf, "cdio_lsn_to_msf");
    need(t.msfToLsn, "cdio_msf_to_lsn");
    need(t.audioPlayMsf, "cdio_audio_play_msf");
    need(t.audioStop, "cdio_audio_stop");
    need(t.audioReadSubchannel, "cdio_audio_read_subchannel");
    // One missing name fails the whole load, so callers of cdio() need not test single pointers.
    if (need.missing != nullptr) return std::string("the libcdio found lacks ") + need.missing;
    return {};
}

std::string loadParanoia() {
    std::string why;
    void* cdda = common::openLibrary({"libcdio_cdda.so.2", "libcdio_cdda.so"}, why);
    if (cdda == nullptr) return "cannot load libcdio's cdda (" + why + "), which reading audio from a drive needs";
    void* p = common::openLibrary({"libcdio_paranoia.so.2", "libcdio_paranoia.so"}, why);
    if (p == nullptr) return "cannot load cdio-paranoia (" + why + "), which reading audio from a drive needs";
    // Two binders, as the cdio_cddap functions are looked up in one library and the cdio_paranoia
    // ones in the other.
    common::SymbolBinder needCdda{cdda}, needParanoia{p};
    ParanoiaLibrary& t = paranoiaTable;
    needCdda(t.identifyCdio, "cdio_cddap_identify_cdio");
    needCdda(t.open, "cdio_cddap_open");
    needCdda(t.closeNoFreeCdio, "cdio_cddap_close_no_free_cdio");
    needCdda(t.messages, "cdio_cddap_messages");
    needCdda(t.errors, "cdio_cddap_errors");
    needParanoia(t.init, "cdio_paranoia_init");
    needParanoia(t.modeset, "cdio_paranoia_modeset");
    needParanoia(t.seek, "cdio_paranoia_seek");
    needParanoia(t.read, "cdio_paranoia_read");
    needParanoia(t.free, "cdio_paranoia_free");
    if (const char* missing = needCdda.missing ? needCdda.missing : needParanoia.missing)
        return std::string("the cdio-paranoia found lacks ") + missing;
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
    // Outside call_once, so that it is reached on every call and not just on the one that loaded.
    if (!failure.empty()) throw Error(failure);
    return cdioTable;
}

const ParanoiaLibrary& paranoia() {
    // Throws when libcdio itself cannot be loaded, before cdda or paranoia are tried.
    cdio();
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] { failure = loadParanoia(); });
    if (!failure.empty()) throw Error(failure);
    return paranoiaTable;
}

std::string lastCdioMessage() {
    // The returned copy is made before the lock is released. Reading does not clear the message,
    // so it may stem from an earlier call.
    std::lock_guard lock(logMutex);
    return logLast;
}

}  // namespace trkplay
