// SPDX-License-Identifier: GPL-3.0-or-later
// cdio_library.h: the libcdio, cdda and paranoia functions trkplay uses, looked up when a
// drive, a TOC file or an NRG image is opened: listing, playing or stopping a CUE sheet's
// disc never loads libcdio and the libraries it brings.
#pragma once
// cdio.h stays first: the other cdio headers use its types without including it.
#include <cdio/cdio.h>

#include <cdio/audio.h>
#include <cdio/cd_types.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <string>

namespace trkplay {

// libcdio's functions, named for what they do there (cdio_get_num_tracks is getNumTracks).
struct CdioLibrary {
    decltype(&::cdio_log_set_handler) logSetHandler;
    decltype(&::cdio_get_devices_with_cap) getDevicesWithCap;
    decltype(&::cdio_get_devices) getDevices;
    decltype(&::cdio_free_device_list) freeDeviceList;
    decltype(&::cdio_open) open;
    decltype(&::cdio_open_cdrdao) openCdrdao;
    decltype(&::cdio_open_nrg) openNrg;
    decltype(&::cdio_destroy) destroy;
    decltype(&::cdio_free) free;
    decltype(&::cdio_get_first_track_num) getFirstTrackNum;
    decltype(&::cdio_get_num_tracks) getNumTracks;
    decltype(&::cdio_get_track_lsn) getTrackLsn;
    decltype(&::cdio_get_track_pregap_lsn) getTrackPregapLsn;
    decltype(&::cdio_get_track_format) getTrackFormat;
    decltype(&::cdio_get_track_preemphasis) getTrackPreemphasis;
    decltype(&::cdio_get_track_copy_permit) getTrackCopyPermit;
    decltype(&::cdio_get_track_channels) getTrackChannels;
    decltype(&::cdio_get_track_isrc) getTrackIsrc;
    decltype(&::cdio_get_mcn) getMcn;
    decltype(&::cdio_get_cdtext) getCdtext;
    decltype(&::cdtext_get_const) cdtextGetConst;
    decltype(&::cdio_read_audio_sectors) readAudioSectors;
    decltype(&::cdio_lsn_to_msf) lsnToMsf;
    decltype(&::cdio_msf_to_lsn) msfToLsn;
    decltype(&::cdio_audio_play_msf) audioPlayMsf;
    decltype(&::cdio_audio_stop) audioStop;
    decltype(&::cdio_audio_read_subchannel) audioReadSubchannel;
};

// cdio-paranoia's, for reading audio from a drive.
struct ParanoiaLibrary {
    decltype(&::cdio_cddap_identify_cdio) identifyCdio;
    decltype(&::cdio_cddap_open) open;
    decltype(&::cdio_cddap_close_no_free_cdio) closeNoFreeCdio;
    decltype(&::cdio_cddap_messages) messages;
    decltype(&::cdio_cddap_errors) errors;
    decltype(&::cdio_paranoia_init) init;
    decltype(&::cdio_paranoia_modeset) modeset;
    decltype(&::cdio_paranoia_seek) seek;
    decltype(&::cdio_paranoia_read) read;
    decltype(&::cdio_paranoia_free) free;
};

// Loads libcdio on first use and stays loaded, with its messages going to trkplay's log
// (lastCdioMessage); throws Error saying what is missing.
const CdioLibrary& cdio();

// Loads libcdio's cdda and paranoia libraries on first use; throws Error.
const ParanoiaLibrary& paranoia();

// libcdio's newest warning or error, which it would have printed; "" when none.
std::string lastCdioMessage();

}  // namespace trkplay
