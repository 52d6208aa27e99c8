// SPDX-License-Identifier: GPL-3.0-or-later
// player.h: the background player, which reads CD-DA ahead of the sound card and plays it through SDL.
#pragma once
#include <csignal>
#include <string>
#include <vector>

namespace trkplay {

// The hidden first argument that makes trkplay run as the background player.
inline constexpr const char* PLAYER_FLAG = "--run-player";

// path made absolute against the current folder, as the player, which runs in /,
// needs it. Throws Error when the current folder cannot be known.
std::string absolutePath(const std::string& path);

// What `trkplay pause` and `trkplay resume` send the player.
inline constexpr int PAUSE_SIGNAL = SIGUSR1;
inline constexpr int RESUME_SIGNAL = SIGUSR2;

// Starts a detached player for tracks first..last of device on the named sound output
// (SDL's default when empty), and waits until it plays: it has opened the output and
// queued the first of the music, or reported why it cannot. Throws Error.
void spawnPlayer(const std::string& device, int first, int last, const std::string& output);

// The sound outputs SDL lists (none for drivers with only a default); throws Error.
std::vector<std::string> soundOutputs();

// Body of the detached player; argv after PLAYER_FLAG: device first last output.
int playerMain(int argc, char** argv);

}  // namespace trkplay
