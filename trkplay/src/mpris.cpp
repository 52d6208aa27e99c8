// SPDX-License-Identifier: GPL-3.0-or-later
// mpris.cpp: org.mpris.MediaPlayer2 and its Player interface, served with sd-bus.
#include "trkplay/src/mpris.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/dynamic_library.h"

namespace trkplay {
namespace {

// Puts the player on the user's session bus, calling sd-bus through function pointers looked up in
// libsystemd at run time. connect() checks that the lookup succeeded, registers two vtables and
// asks for the bus name; an Mpris object exists only after that, so its methods use the pointers
// unchecked. The owner polls with fd(), events() and timeoutMs(), then calls process(), which runs
// the callbacks below on the calling thread. Those reach the player through the MprisControl
// registered as userdata. In the other direction, changed() and seeked() send signals when the
// player's state moves.
constexpr const char* OBJECT = "/org/mpris/MediaPlayer2";
constexpr const char* ROOT = "org.mpris.MediaPlayer2";
constexpr const char* PLAYER = "org.mpris.MediaPlayer2.Player";
constexpr const char* NAME = "org.mpris.MediaPlayer2.trkplay";
// trackPath() appends the track number to this prefix and methodSetPosition() strips it again, so
// the trailing slash matters to both.
constexpr const char* TRACK_PATH = "/org/cadenzo/trkplay/track/";

// The sd-bus calls the player makes, found in libsystemd once the player starts.
struct SdBus {
    int (*openUser)(sd_bus**) = nullptr;
    sd_bus* (*flushCloseUnref)(sd_bus*) = nullptr;
    int (*addObjectVtable)(sd_bus*, sd_bus_slot**, const char*, const char*, const sd_bus_vtable*, void*) = nullptr;
    int (*requestNameAsync)(sd_bus*, sd_bus_slot**, const char*, std::uint64_t, sd_bus_message_handler_t,
                            void*) = nullptr;
    int (*getFd)(sd_bus*) = nullptr;
    int (*getEvents)(sd_bus*) = nullptr;
    int (*getTimeout)(sd_bus*, std::uint64_t*) = nullptr;
    int (*process)(sd_bus*, sd_bus_message**) = nullptr;
    int (*emitPropertiesChangedStrv)(sd_bus*, const char*, const char*, char**) = nullptr;
    int (*emitSignal)(sd_bus*, const char*, const char*, const char*, const char*, ...) = nullptr;
    int (*messageAppend)(sd_bus_message*, const char*, ...) = nullptr;
    int (*messageOpenContainer)(sd_bus_message*, char, const char*) = nullptr;
    int (*messageCloseContainer)(sd_bus_message*) = nullptr;
    int (*messageRead)(sd_bus_message*, const char*, ...) = nullptr;
    int (*replyMethodReturn)(sd_bus_message*, const char*, ...) = nullptr;
    int (*messageIsMethodError)(sd_bus_message*, const char*) = nullptr;
    // The address of a data symbol, not a function; connect() copies it into the start entry of
    // both tables.
    const unsigned* vtableFormat = nullptr;
    // One absent symbol leaves this false, so the table is usable as a whole or not at all.
    bool ok = false;
};

// Loads the library on the first call and hands out the same table afterwards; call_once keeps two
// first callers from filling it together. A failed load is not tried again: ok stays false, and
// the pointers may be null, so test ok before calling through them.
const SdBus& sdBus() {
    static SdBus api;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string why;
        void* lib = common::openLibrary({"libsystemd.so.0"}, why);
        if (lib == nullptr) return;
        common::SymbolBinder find{lib};
        find(api.openUser, "sd_bus_open_user");
        find(api.flushCloseUnref, "sd_bus_flush_close_unref");
        find(api.addObjectVtable, "sd_bus_add_object_vtable");
        find(api.requestNameAsync, "sd_bus_request_name_async");
        find(api.getFd, "sd_bus_get_fd");
        find(api.getEvents, "sd_bus_get_events");
        find(api.getTimeout, "sd_bus_get_timeout");
        find(api.process, "sd_bus_process");
        find(api.emitPropertiesChangedStrv, "sd_bus_emit_properties_changed_strv");
        find(api.emitSignal, "sd_bus_emit_signal");
        find(api.messageAppend, "sd_bus_message_append");
        find(api.messageOpenContainer, "sd_bus_message_open_container");
        find(api.messageCloseContainer, "sd_bus_message_close_container");
        find(api.messageRead, "sd_bus_message_read");
        find(api.replyMethodReturn, "sd_bus_reply_method_return");
        find(api.messageIsMethodError, "sd_bus_message_is_method_error");
        find(api.vtableFormat, "sd_bus_object_vtable_format");
        api.ok = find.missing == nullptr;
    });
    return api;
}

// The cast is valid because connect() registers a pointer of exactly this type. sd-bus adds a
// property's offset to userdata before calling its getter, so the property entries below must keep
// offset 0.
MprisControl& control(void* userdata) { return *static_cast<MprisControl*>(userdata); }

std::string trackPath(int track) { return TRACK_PATH + std::to_string(track); }

// Widened before multiplying, because the product outgrows 32 bits: 13500 frames times 1000000 is
// 13.5 billion. The division comes last so that whole microseconds are kept, with the remainder
// dropped.
std::int64_t trackLengthUs(const Track& t) {
    return static_cast<std::int64_t>(t.length()) * 1000000 / FRAMES_PER_SECOND;
}

// Properties: each getter appends its one value.
int getIdentity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sdBus().messageAppend(reply, "s", "trkplay");
}
int getDesktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sdBus().messageAppend(reply, "s", "cadenzo");
}
int getTrue(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // sd-bus reads a "b" from the variable arguments as an int, hence 1 and 0 here and in the
    // other boolean getters.
    return sdBus().messageAppend(reply, "b", 1);
}
int getFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sdBus().messageAppend(reply, "b", 0);
}
int getNoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // For "as" the first argument is the number of strings; 0 gives an empty array and nothing may
    // follow it.
    return sdBus().messageAppend(reply, "as", 0);
}
int getOne(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // The literal must be a double: variable arguments are not converted to match "d", so a plain
    // 1 would be misread.
    return sdBus().messageAppend(reply, "d", 1.0);
}
int getStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    // There is no third state to report: once the player stops, its loop ends and it drops the bus
    // connection.
    return sdBus().messageAppend(reply, "s", control(userdata).paused() ? "Paused" : "Playing");
}
int getPosition(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sdBus().messageAppend(reply, "x", static_cast<std::int64_t>(control(userdata).positionUs()));
}
int getCanGoNext(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sdBus().messageAppend(reply, "b", control(userdata).canGoNext() ? 1 : 0);
}
int getCanGoPrevious(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                     sd_bus_error*) {
    return sdBus().messageAppend(reply, "b", control(userdata).canGoPrevious() ? 1 : 0);
}

// Builds the dictionary entry by entry inside one open array. Each append runs only if the
// previous one succeeded, and the first negative result is returned to sd-bus. Empty texts are
// left out rather than sent as empty strings.
int getMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    const SdBus& b = sdBus();
    MprisControl& player = control(userdata);
    const DiscInfo& disc = player.disc();
    const Track* t = disc.track(player.track());
    int r = b.messageOpenContainer(reply, 'a', "{sv}");
    // With no track to describe, the array is closed at once, which still makes a valid empty
    // a{sv} value.
    if (r < 0 || t == nullptr) return r < 0 ? r : b.messageCloseContainer(reply);
    std::string path = trackPath(t->number);
    // A track without its own performer is credited to the disc's.
    const std::string& artist = t->performer.empty() ? disc.performer : t->performer;
    // Each "{sv}" takes the key, then the type inside the variant, then the value. Clients hand
    // this id back in SetPosition, so it must stay a path that methodSetPosition() can parse.
    r = b.messageAppend(reply, "{sv}", "mpris:trackid", "o", path.c_str());
    if (r >= 0) r = b.messageAppend(reply, "{sv}", "mpris:length", "x", trackLengthUs(*t));
    if (r >= 0) r = b.messageAppend(reply, "{sv}", "xesam:trackNumber", "i", t->number);
    if (r >= 0 && !t->title.empty()) r = b.messageAppend(reply, "{sv}", "xesam:title", "s", t->title.c_str());
    // The artist is a list in this interface: the 1 is the count of strings that follow.
    if (r >= 0 && !artist.empty()) r = b.messageAppend(reply, "{sv}", "xesam:artist", "as", 1, artist.c_str());
    if (r >= 0 && !disc.title.empty()) r = b.messageAppend(reply, "{sv}", "xesam:album", "s", disc.title.c_str());
    if (r >= 0 && !disc.performer.empty())
        r = b.messageAppend(reply, "{sv}", "xesam:albumArtist", "as", 1, disc.performer.c_str());
    return r < 0 ? r : b.messageCloseContainer(reply);
}

// Methods: each does what it says and replies with nothing.
template <void (*Act)(MprisControl&)>
int method(sd_bus_message* m, void* userdata, sd_bus_error*) {
    // The action finishes before the reply is sent, so a slow one, such as a track change that
    // refills the audio queue, keeps the client waiting. Act is a template parameter because
    // sd-bus needs a plain function pointer for each table entry.
    Act(control(userdata));
    return sdBus().replyMethodReturn(m, "");
}
void actPlay(MprisControl& p) { p.play(); }
void actPause(MprisControl& p) { p.pause(); }
void actPlayPause(MprisControl& p) { p.paused() ? p.play() : p.pause(); }
void actStop(MprisControl& p) { p.stop(); }
void actNext(MprisControl& p) { p.next(); }
void actPrevious(MprisControl& p) { p.previous(); }
void actNothing(MprisControl&) {}

// The offset is signed and relative, in microseconds: -5000000 goes back five seconds. Limits are
// left to seek(), which in Player clamps at the track's start and moves on past its end.
int methodSeek(sd_bus_message* m, void* userdata, sd_bus_error*) {
    std::int64_t offset = 0;
    int r = sdBus().messageRead(m, "x", &offset);
    if (r < 0) return r;
    control(userdata).seek(offset);
    return sdBus().replyMethodReturn(m, "");
}

// Turns the object path back into a track number: a path ending in "/track/7" calls setPosition(7,
// us). The comparison with the playing track happens in setPosition(), and the client gets the
// same empty reply whether or not the position was accepted. The path belongs to the message and
// must not be freed or kept.
int methodSetPosition(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* path = nullptr;
    std::int64_t us = 0;
    int r = sdBus().messageRead(m, "ox", &path, &us);
    if (r < 0) return r;
    // A track id that is not the playing track's is ignored, as the interface says.
    std::string prefix = TRACK_PATH;
    if (path != nullptr && std::strncmp(path, prefix.c_str(), prefix.size()) == 0)
        control(userdata).setPosition(std::atoi(path + prefix.size()), us);
    return sdBus().replyMethodReturn(m, "");
}

// Reads the argument so that a malformed call still fails, then replies without opening anything,
// in line with the empty SupportedUriSchemes.
int methodOpenUri(sd_bus_message* m, void*, sd_bus_error*) {
    const char* uri = nullptr;
    int r = sdBus().messageRead(m, "s", &uri);
    return r < 0 ? r : sdBus().replyMethodReturn(m, "");
}

// The name taken, or (with another trkplay's player on the bus) an instance's name.
int nameTaken(sd_bus_message* m, void* userdata, sd_bus_error*);

// Marks properties whose new value travels in PropertiesChanged. The entries carrying it must
// match the names listed in Mpris::changed().
constexpr std::uint64_t CHANGES = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// The start entries name libsystemd's vtable format, filled in once it is loaded.
sd_bus_vtable rootTable[] = {
    {.type = _SD_BUS_VTABLE_START,
     .flags = 0,
     .x = {.start = {sizeof(sd_bus_vtable), _SD_BUS_VTABLE_PARAM_NAMES, nullptr}}},
    SD_BUS_METHOD("Raise", "", "", method<actNothing>, 0),
    SD_BUS_METHOD("Quit", "", "", method<actStop>, 0),
    SD_BUS_PROPERTY("CanQuit", "b", getTrue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", getIdentity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", getDesktopEntry, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", getNoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", getNoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// Neither table can be const, and the start entry must stay first, because connect() writes to
// element 0. Position has no change flag, so clients learn of jumps from the Seeked signal
// instead.
sd_bus_vtable playerTable[] = {{.type = _SD_BUS_VTABLE_START,
                                .flags = 0,
                                .x = {.start = {sizeof(sd_bus_vtable), _SD_BUS_VTABLE_PARAM_NAMES, nullptr}}},
                               SD_BUS_METHOD("Next", "", "", method<actNext>, 0),
                               SD_BUS_METHOD("Previous", "", "", method<actPrevious>, 0),
                               SD_BUS_METHOD("Pause", "", "", method<actPause>, 0),
                               SD_BUS_METHOD("PlayPause", "", "", method<actPlayPause>, 0),
                               SD_BUS_METHOD("Stop", "", "", method<actStop>, 0),
                               SD_BUS_METHOD("Play", "", "", method<actPlay>, 0),
                               SD_BUS_METHOD("Seek", "x", "", methodSeek, 0),
                               SD_BUS_METHOD("SetPosition", "ox", "", methodSetPosition, 0),
                               SD_BUS_METHOD("OpenUri", "s", "", methodOpenUri, 0),
                               SD_BUS_SIGNAL("Seeked", "x", 0),
                               SD_BUS_PROPERTY("PlaybackStatus", "s", getStatus, 0, CHANGES),
                               SD_BUS_PROPERTY("Rate", "d", getOne, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_PROPERTY("MinimumRate", "d", getOne, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_PROPERTY("MaximumRate", "d", getOne, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_PROPERTY("Volume", "d", getOne, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_PROPERTY("Metadata", "a{sv}", getMetadata, 0, CHANGES),
                               SD_BUS_PROPERTY("Position", "x", getPosition, 0, 0),
                               SD_BUS_PROPERTY("CanGoNext", "b", getCanGoNext, 0, CHANGES),
                               SD_BUS_PROPERTY("CanGoPrevious", "b", getCanGoPrevious, 0, CHANGES),
                               SD_BUS_PROPERTY("CanPlay", "b", getTrue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_PROPERTY("CanPause", "b", getTrue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_PROPERTY("CanSeek", "b", getTrue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_PROPERTY("CanControl", "b", getTrue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                               SD_BUS_VTABLE_END};

}  // namespace

// Owns the connection, and is defined here so that the header needs no sd-bus types. Closing
// flushes first, so a reply still queued, such as the one to Stop, can go out.
struct Mpris::Bus {
    sd_bus* bus = nullptr;
    ~Bus() {
        if (bus != nullptr) sdBus().flushCloseUnref(bus);
    }
};

namespace {

int nameTaken(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const SdBus& b = sdBus();
    if (b.messageIsMethodError(m, nullptr) <= 0) return 0;
    // Here userdata is the connection itself, not the MprisControl that the table callbacks
    // receive.
    auto* bus = static_cast<sd_bus*>(userdata);
    std::string instance = std::string(NAME) + ".instance" + std::to_string(::getpid());
    return b.requestNameAsync(bus, nullptr, instance.c_str(), 0, nullptr, nullptr);
}

}  // namespace

// Returns null on any failure, and the local Bus then closes whatever was opened. The player is
// registered by address, so it must outlive the returned object.
std::unique_ptr<Mpris> Mpris::connect(MprisControl& player) {
    const SdBus& b = sdBus();
    if (!b.ok) return nullptr;
    // Must be set before addObjectVtable(), which reads the start entries.
    rootTable[0].x.start.vtable_format_reference = b.vtableFormat;
    playerTable[0].x.start.vtable_format_reference = b.vtableFormat;
    auto bus = std::make_unique<Bus>();
    // The pointer is put back to null on failure so that ~Bus() has nothing to close.
    if (b.openUser(&bus->bus) < 0) {
        bus->bus = nullptr;
        return nullptr;
    }
    // Both interfaces are registered before the name is requested, so a client that sees the name
    // finds them in place. The null slots tie each registration to the life of the connection.
    if (b.addObjectVtable(bus->bus, nullptr, OBJECT, ROOT, rootTable, &player) < 0 ||
        b.addObjectVtable(bus->bus, nullptr, OBJECT, PLAYER, playerTable, &player) < 0 ||
        b.requestNameAsync(bus->bus, nullptr, NAME, 0, nameTaken, bus->bus) < 0)
        return nullptr;
    // The constructor is private, so make_unique cannot be used.
    return std::unique_ptr<Mpris>(new Mpris(std::move(bus)));
}

Mpris::Mpris(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
// Defaulted here because destroying bus_ needs the full definition of Bus.
Mpris::~Mpris() = default;

int Mpris::fd() const { return sdBus().getFd(bus_->bus); }

// What to poll for varies with the connection's state, so ask again before each poll. On an error
// it falls back to POLLIN, leaving process() to report the failure.
short Mpris::events() const {
    int e = sdBus().getEvents(bus_->bus);
    return static_cast<short>(e < 0 ? POLLIN : e);
}

// sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds, while poll wants milliseconds
// from now. No deadline, or an error, becomes -1.
int Mpris::timeoutMs() const {
    std::uint64_t usec = 0;
    if (sdBus().getTimeout(bus_->bus, &usec) <= 0 || usec == UINT64_MAX) return -1;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
    // A deadline already passed gives 0, which also keeps the unsigned subtraction from wrapping.
    // The rest is rounded up so that poll does not wake too early: 1500 microseconds left become
    // (1500 + 999) / 1000 = 2 ms. The cap of 1000 keeps the result within an int.
    return usec <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((usec - now + 999) / 1000, 1000));
}

// One sd-bus call handles at most one message, so it repeats until 0 says nothing is left.
// Callbacks run inside this loop and must not destroy this object; Player::stop() merely sets a
// flag.
bool Mpris::process() {
    for (int i = 0; i < 64; ++i) {
        int r = sdBus().process(bus_->bus, nullptr);
        if (r < 0) return false;
        if (r == 0) return true;
    }
    // After 64 rounds the remainder waits for the next call, so a busy client cannot keep the
    // player from refilling its audio queue.
    return true;
}

// Only names are passed; sd-bus calls the getters for the values, so the player must update its
// state first. The null entry ends the list.
void Mpris::changed() {
    std::vector<char*> names = {const_cast<char*>("PlaybackStatus"), const_cast<char*>("Metadata"),
                                const_cast<char*>("CanGoNext"), const_cast<char*>("CanGoPrevious"), nullptr};
    sdBus().emitPropertiesChangedStrv(bus_->bus, OBJECT, PLAYER, names.data());
}

// Takes the new position within the track, not the distance jumped; it must be 64 bits wide to
// match "x".
void Mpris::seeked(std::int64_t us) { sdBus().emitSignal(bus_->bus, OBJECT, PLAYER, "Seeked", "x", us); }

}  // namespace trkplay
