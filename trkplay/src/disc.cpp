// disc.cpp: a disc through libcdio: tracks, CD-Text, catalog number, audio sectors.
#include "trkplay/src/disc.h"

#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/cd_types.h>
#include <cdio/mmc.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace trkplay {
namespace {

std::mutex logMutex;
std::string logLast;

void cdioLog(cdio_log_level_t level, const char* message) {
    if (level < CDIO_LOG_WARN || message == nullptr) return;
    std::lock_guard lock(logMutex);
    logLast = message;
}

std::string deviceHint() {
    return "set TRKPLAY_DEVICE to a drive (/dev/sr0) or a .cue image";
}

bool endsWithCue(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".cue";
}

std::string textField(cdtext_t* text, cdtext_field_t field, track_t track) {
    if (text == nullptr) return {};
    const char* s = cdtext_get_const(text, field, track);
    return s ? s : "";
}

bool isImageDriver(driver_id_t id) {
    return id == DRIVER_BINCUE || id == DRIVER_CDRDAO || id == DRIVER_NRG;
}

}  // namespace

void installCdioLog() { cdio_log_set_handler(cdioLog); }

std::string lastCdioMessage() {
    std::lock_guard lock(logMutex);
    return logLast;
}

const Track* DiscInfo::track(int number) const {
    for (const Track& t : tracks)
        if (t.number == number) return &t;
    return nullptr;
}

void checkRange(const DiscInfo& disc, int first, int last) {
    if (disc.tracks.empty()) throw Error("the disc has no tracks");
    int lo = disc.tracks.front().number, hi = disc.tracks.back().number;
    for (int n : {first, last}) {
        const Track* t = disc.track(n);
        if (t == nullptr)
            throw Error("there is no track " + std::to_string(n) + " (this disc has tracks " +
                            std::to_string(lo) + " to " + std::to_string(hi) + ")",
                        true);
        if (!t->audio) throw Error("track " + std::to_string(n) + " is a data track, not music", true);
    }
}

std::vector<Span> playSpans(const DiscInfo& disc, int first, int last) {
    std::vector<Span> spans;
    const Track* prev = nullptr;
    for (const Track& t : disc.tracks) {
        if (t.number < first || t.number > last) continue;
        if (!t.audio) {
            prev = nullptr;
            continue;
        }
        if (prev != nullptr && !spans.empty() && spans.back().end == prev->end)
            spans.back().end = t.end;  // through the pregap, no gap
        else
            spans.push_back({t.lsn, t.end});
        prev = &t;
    }
    return spans;
}

std::string findDevice() {
    const char* env = std::getenv("TRKPLAY_DEVICE");
    if (env != nullptr && *env != '\0') return env;
    char** drives = cdio_get_devices_with_cap(nullptr, CDIO_FS_AUDIO, false);
    if (drives != nullptr && drives[0] != nullptr) {
        std::string d = drives[0];
        cdio_free_device_list(drives);
        return d;
    }
    if (drives != nullptr) cdio_free_device_list(drives);
    char** any = cdio_get_devices(DRIVER_DEVICE);
    bool haveDrive = any != nullptr && any[0] != nullptr;
    std::string first = haveDrive ? any[0] : "";
    if (any != nullptr) cdio_free_device_list(any);
    if (haveDrive) throw Error("no audio disc in " + first + "; insert one, or " + deviceHint());
    throw Error("no CD drive found; " + deviceHint());
}

struct Disc::Paranoia {
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    ~Paranoia() {
        if (paranoia) paranoia_free(paranoia);
        if (drive) cdio_cddap_close_no_free_cdio(drive);
    }
};

Disc::Disc(const std::string& device) {
    installCdioLog();
    info_.device = device;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        throw Error("cannot open " + device + ": " + std::strerror(errno) + "; " + deviceHint());
    if (endsWithCue(device)) {
        info_.image = true;
        // libcdio reads the BIN named after the CUE, whatever its FILE line says.
        std::string bin = device.substr(0, device.size() - 4) + ".bin";
        if (::stat(bin.c_str(), &st) != 0)
            throw Error("the image " + device + " needs its data file " + bin + ", which is missing");
        cdio_ = cdio_open_cue(device.c_str());
        if (cdio_ == nullptr) throw Error(device + " is not a CUE sheet libcdio can read");
    } else {
        cdio_ = cdio_open(device.c_str(), DRIVER_UNKNOWN);
        if (cdio_ == nullptr) {
            std::string why = lastCdioMessage();
            throw Error("cannot open " + device + (why.empty() ? "" : " (" + why + ")") + "; " +
                        deviceHint());
        }
        info_.image = isImageDriver(cdio_get_driver_id(cdio_));
    }

    track_t first = cdio_get_first_track_num(cdio_);
    track_t count = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        throw Error("no disc in " + device + ", or it has no tracks; insert one, or " + deviceHint());
    info_.leadout = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
    cdtext_t* text = cdio_get_cdtext(cdio_);
    info_.title = textField(text, CDTEXT_FIELD_TITLE, 0);
    info_.performer = textField(text, CDTEXT_FIELD_PERFORMER, 0);
    for (track_t t = first; t < first + count; ++t) {
        Track tr;
        tr.number = t;
        tr.audio = cdio_get_track_format(cdio_, t) == TRACK_FORMAT_AUDIO;
        tr.lsn = cdio_get_track_lsn(cdio_, t);
        tr.title = textField(text, CDTEXT_FIELD_TITLE, t);
        tr.performer = textField(text, CDTEXT_FIELD_PERFORMER, t);
        info_.tracks.push_back(tr);
    }
    for (size_t i = 0; i < info_.tracks.size(); ++i) {
        Track& tr = info_.tracks[i];
        if (i + 1 == info_.tracks.size()) {
            tr.end = info_.leadout;
            continue;
        }
        const Track& next = info_.tracks[i + 1];
        int32_t pregap = cdio_get_track_pregap_lsn(cdio_, static_cast<track_t>(next.number));
        tr.end = (pregap != CDIO_INVALID_LSN && pregap > tr.lsn && pregap < next.lsn) ? pregap : next.lsn;
        // On a pressed CD-Extra disc the data session starts 11400 sectors after the
        // last audio sector; those are lead-out and lead-in, not music.
        if (!info_.image && tr.audio && !next.audio && tr.end - tr.lsn > 11400) tr.end -= 11400;
    }

    char* mcn = cdio_get_mcn(cdio_);
    if (mcn != nullptr) {
        std::string s = mcn;
        cdio_free(mcn);
        bool digits = s.size() == 13 && std::all_of(s.begin(), s.end(), [](char c) {
                          return std::isdigit(static_cast<unsigned char>(c));
                      });
        // Drives report a disc without one as all zeros.
        if (digits && s != "0000000000000") info_.catalog = s;
    }
}

Disc::~Disc() {
    paranoia_.reset();
    if (cdio_ != nullptr) cdio_destroy(cdio_);
}

void Disc::read(int32_t lsn, int n, uint8_t* out) {
    if (info_.image) {
        if (cdio_read_audio_sectors(cdio_, out, lsn, static_cast<uint32_t>(n)) != DRIVER_OP_SUCCESS)
            throw Error("cannot read sectors at " + std::to_string(lsn) + " of " + info_.device);
        return;
    }
    // A real drive: paranoia corrects jitter and retries scratches.
    if (!paranoia_) {
        auto p = std::make_unique<Paranoia>();
        p->drive = cdio_cddap_identify_cdio(cdio_, CDDA_MESSAGE_LOGIT, nullptr);
        if (p->drive == nullptr || cdio_cddap_open(p->drive) != 0)
            throw Error("cannot read audio from " + info_.device);
        p->paranoia = paranoia_init(p->drive);
        paranoia_modeset(p->paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        paranoia_ = std::move(p);
    }
    if (paranoiaNext_ != lsn) {
        paranoia_seek(paranoia_->paranoia, lsn, SEEK_SET);
        paranoiaNext_ = lsn;
    }
    for (int i = 0; i < n; ++i) {
        int16_t* s = paranoia_read(paranoia_->paranoia, nullptr);
        if (s == nullptr) throw Error("cannot read audio from " + info_.device);
        // Paranoia keeps its messages until asked; they are not for the user.
        for (char* m : {cdio_cddap_messages(paranoia_->drive), cdio_cddap_errors(paranoia_->drive)})
            if (m) cdio_free(m);
        uint8_t* o = out + static_cast<ptrdiff_t>(i) * SECTOR_BYTES;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(o, s, SECTOR_BYTES);
        } else {
            for (int k = 0; k < SECTOR_BYTES / 2; ++k) {
                auto u = static_cast<uint16_t>(s[k]);
                o[2 * k] = static_cast<uint8_t>(u & 0xff);
                o[2 * k + 1] = static_cast<uint8_t>(u >> 8);
            }
        }
        ++paranoiaNext_;
    }
}

void Disc::analogPlay(int32_t begin, int32_t end) {
    if (info_.image)
        throw Error("--analog needs a real drive, and this disc is an image", true);
    msf_t from, to;
    cdio_lsn_to_msf(begin, &from);
    cdio_lsn_to_msf(end - 1, &to);
    if (cdio_audio_play_msf(cdio_, &from, &to) != DRIVER_OP_SUCCESS)
        throw Error("the drive " + info_.device + " cannot play by itself; try without --analog");
}

void Disc::analogStop() {
    if (!info_.image) cdio_audio_stop(cdio_);
}

std::optional<std::pair<int, int32_t>> Disc::analogPosition() {
    if (info_.image) return std::nullopt;
    cdio_subchannel_t sub{};
    if (cdio_audio_read_subchannel(cdio_, &sub) != DRIVER_OP_SUCCESS) return std::nullopt;
    if (sub.audio_status != CDIO_MMC_READ_SUB_ST_PLAY) return std::nullopt;
    return std::make_pair(static_cast<int>(sub.track), static_cast<int32_t>(cdio_msf_to_lsn(&sub.rel_addr) + CDIO_PREGAP_SECTORS));
}

}  // namespace trkplay
