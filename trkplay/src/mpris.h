// SPDX-License-Identifier: GPL-3.0-or-later
// mpris.h: the background player on the session bus as an MPRIS 2 player, through sd-bus from
// libsystemd, loaded when the player starts: listing a disc or stopping never loads it.
#pragma once
#include <cstdint>
#include <memory>

#include "trkplay/src/disc.h"

namespace trkplay {

// What the bus asks of the player, and what it reads from it.
class MprisControl {
public:
    virtual ~MprisControl() = default;
    virtual const DiscInfo& disc() const = 0;
    virtual int track() const = 0;  // the track playing
    virtual bool paused() const = 0;
    virtual std::int64_t positionUs() = 0;  // into the track
    virtual bool canGoNext() const = 0;
    virtual bool canGoPrevious() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void seek(std::int64_t offsetUs) = 0;
    virtual void setPosition(int track, std::int64_t us) = 0;
};

class Mpris {
public:
    // On the user's session bus as org.mpris.MediaPlayer2.trkplay; nullptr, silently,
    // when there is no bus or no libsystemd.
    static std::unique_ptr<Mpris> connect(MprisControl& player);
    ~Mpris();
    Mpris(const Mpris&) = delete;
    Mpris& operator=(const Mpris&) = delete;

    int fd() const;
    short events() const;   // for poll
    int timeoutMs() const;  // until the bus wants attention again, or -1
    // Answers what has come in; false when the bus has gone (the player plays on without it).
    bool process();
    void changed();  // the track or the status changed: PropertiesChanged with the new values
    void seeked(std::int64_t us);

    struct Bus;

private:
    explicit Mpris(std::unique_ptr<Bus> bus);
    std::unique_ptr<Bus> bus_;
};

}  // namespace trkplay
