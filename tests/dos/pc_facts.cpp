// SPDX-License-Identifier: GPL-3.0-or-later
// pc_facts.cpp: PCFACTS.COM, the PC model's key-word rows checked by the DOS build's own
// code: one line a row, "ok NAME" or "FAIL NAME", then "rows N".
#include <cstdint>
#include <string_view>

#include "console/line_editor.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "platform/pc/key_word.h"
#include "tests/pc/key_word_cases.h"

namespace dos {
[[noreturn]] void runtimeFault(std::uint16_t) { exitProgram(3); }
}  // namespace dos

extern "C" [[noreturn]] void dosMain() {
    int rows = 0;
    for (const pc_cases::KeyWordCase& row : pc_cases::KEY_WORDS) {
        const console::Key key = pc::keyFromWord(row.word);
        const bool ok = key.length == row.length && static_cast<std::uint8_t>(key.code[0]) == row.first &&
                        static_cast<std::uint8_t>(key.code[1]) == row.second &&
                        console::editKeyFor(key).action == row.atPrompt;
        dos::write(1, ok ? "ok " : "FAIL ");
        dos::write(1, row.name);
        dos::write(1, "\r\n");
        ++rows;
    }
    const char count[] = {static_cast<char>('0' + rows / 10), static_cast<char>('0' + rows % 10)};
    dos::write(1, "rows ");
    dos::write(1, std::string_view(count, 2));
    dos::write(1, "\r\n");
    dos::exitProgram(0);
}
