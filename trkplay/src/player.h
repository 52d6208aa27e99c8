// SPDX-License-Identifier: GPL-3.0-or-later
// The background player: reads CD-DA ahead of the sound card and plays it through SDL.
#pragma once
#include <string>

namespace trkplay {

// The hidden first argument that makes trkplay run as the background player.
inline constexpr const char* PLAYER_FLAG = "--run-player";

// path made absolute against the current folder, as the player, which runs in /,
// needs it. Throws Error when the current folder cannot be known.
std::string absolutePath(const std::string& path);

// Opens and closes the sound output exactly as the player will; throws Error.
void checkAudio();

// Starts a detached player for tracks first..last of device and waits until it
// plays (or reports why it cannot). Throws Error.
void spawnPlayer(const std::string& device, int first, int last);

// Body of the detached player; argv after PLAYER_FLAG: device first last.
int playerMain(int argc, char** argv);

}  // namespace trkplay
