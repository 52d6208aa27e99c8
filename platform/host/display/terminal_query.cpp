// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_query.cpp: the answers of a terminal told from keys typed meanwhile.
#include "platform/host/display/terminal_query.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

// Walks the bytes once: at each position a complete answer is skipped whole, and otherwise one
// byte goes to `typed`. An answer cut off before its end therefore lands in `typed` too, so a
// caller reading in pieces must parse the joined bytes again.
TerminalAnswers parseAnswers(std::string_view bytes) {
    TerminalAnswers answers;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The device attributes: CSI ? n ; n ... c
        if (bytes.substr(at).starts_with("\033[?")) {
            std::size_t end = at + 3;
            while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
            if (end < bytes.size() && bytes[end] == 'c') {
                answers.deviceAttributes = true;
                const std::string_view list = bytes.substr(at + 3, end - at - 3);
                std::size_t start = 0;
                // With "62;4" the pieces start at 0 and 3; the last one sets `start` to 5, past
                // the size of 4, which ends the loop. Whole pieces are compared, so "64" does not
                // count as 4.
                while (start <= list.size()) {
                    const std::size_t semicolon = std::min(list.find(';', start), list.size());
                    if (list.substr(start, semicolon - start) == "4") answers.sixel = true;
                    start = semicolon + 1;
                }
                at = end + 1;
                continue;
            }
        }
        // The kitty graphics answer: APC G i=31;OK ST (or an error text).
        if (bytes.substr(at).starts_with("\033_G")) {
            const std::size_t end = bytes.find("\033\\", at);
            if (end != std::string_view::npos) {
                const std::string_view body = bytes.substr(at + 3, end - at - 3);
                if (body.starts_with("i=31") && body.ends_with(";OK")) answers.kittyGraphics = true;
                // An error answer is skipped as well, so its text never passes for typed keys.
                at = end + 2;
                continue;
            }
        }
        answers.typed += bytes[at++];
    }
    return answers;
}

TerminalAnswers askTerminal(int in, int out, std::string_view query, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // `write` may take only part of the query, so the rest is sent from `done` on.
    for (std::size_t done = 0; done < query.size();) {
        const ssize_t n = write(out, query.data() + done, query.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    // A fixed end time keeps interrupted calls and piecemeal input from stretching the wait.
    const auto end = Clock::now() + timeout;
    std::string got;
    TerminalAnswers answers;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{in, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        // Parsed afresh from all bytes so far, since one read may end inside an answer; assigning
        // replaces `typed` instead of doubling it.
        answers = parseAnswers(got);
        if (answers.deviceAttributes) return answers;
    }
    // Keys typed before the time ran out are still handed back.
    return parseAnswers(got);
}

}  // namespace host
