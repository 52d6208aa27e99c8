// SPDX-License-Identifier: GPL-3.0-or-later
// Random key sequences typed into the line editor, each finished line read by the reading
// rules. Bytes decode as keys: a byte 1-255 is that one-character code; 0 then s is the
// extended key with scan code s, except 0 then 0, which is Ctrl+Break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/line_editor.h"

namespace {

using console::EditAction;
using console::EditKey;
using console::LineEditor;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void checkReading(std::string_view line) {
    const console::Reading reading = console::readTypedLine(line);
    std::size_t start = 0;
    while (start < line.size() && isLeadingSpace(line[start])) ++start;
    const bool quoted = start < line.size() && line[start] == '"';

    if (!reading.accepted) {
        require(reading.value.empty());
        // only a comma, or something after a closing quote, refuses a line
        require(line.find(',') != std::string_view::npos ||
                (quoted && line.find('"', start + 1) != std::string_view::npos));
        return;
    }
    const std::string_view value = reading.value;
    if (!value.empty()) {
        require(value.data() >= line.data());
        require(value.data() + value.size() <= line.data() + line.size());
    }
    if (quoted) {
        require(value.find('"') == std::string_view::npos);
        require(value.empty() || value.data() == line.data() + start + 1);
        const std::size_t close = line.find('"', start + 1);
        if (close != std::string_view::npos) {
            require(value.size() == close - start - 1);
            for (std::size_t i = close + 1; i < line.size(); ++i) require(isLeadingSpace(line[i]));
        }
    } else {
        require(line.find(',') == std::string_view::npos);
        require(value.empty() || !isLeadingSpace(value.front()));
        require(value.empty() || value.back() != ' ');
        require(value.empty() || value.data() == line.data() + start);
    }
}

struct Snapshot {
    std::string text;
    int cursor;
    bool inserting;
};

Snapshot snapshot(const LineEditor& editor) {
    return {std::string(editor.text()), editor.cursor(), editor.inserting()};
}

bool same(const Snapshot& a, const Snapshot& b) {
    return a.text == b.text && a.cursor == b.cursor && a.inserting == b.inserting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineEditor editor;
    require(!editor.inserting());  // each line starts overwriting
    for (std::size_t i = 0; i < size; ++i) {
        EditKey key{};
        if (data[i] != 0) {
            key = console::editKeyFor(console::Key{1, {static_cast<char>(data[i]), 0}});
        } else if (i + 1 < size) {
            const std::uint8_t scan = data[++i];
            key = scan == 0 ? EditKey{EditAction::Break}
                            : console::editKeyFor(console::Key{2, {0, static_cast<char>(scan)}});
        } else {
            break;
        }

        const bool ended = editor.finished() || editor.broken();
        const Snapshot before = snapshot(editor);
        const bool taken = editor.apply(key);
        const Snapshot after = snapshot(editor);

        require(after.text.size() <= static_cast<std::size_t>(LineEditor::CAPACITY));
        require(after.cursor >= 0 && after.cursor <= static_cast<int>(after.text.size()));
        if (ended || key.action == EditAction::Ignore) require(taken && same(before, after));
        if (key.action == EditAction::Bell) require(ended == taken && same(before, after));
        if (key.action == EditAction::Character && !taken) require(same(before, after));
        // no key lengthens the line by more than a tab's eight blanks
        require(after.text.size() <= before.text.size() + (key.action == EditAction::Tab ? 8 : 1));

        if (editor.finished() || editor.broken()) {
            if (!ended) checkReading(editor.text());
            // A few more keys on the ended line, then a new line.
            if (i + 1 < size && (data[i + 1] & 3) != 0) continue;
            editor = LineEditor{};
        }
    }
    checkReading(editor.text());
    return 0;
}
