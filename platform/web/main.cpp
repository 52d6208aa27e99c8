// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp: cadenzo's entry in a browser page: the page's settings, then the system's start-up.
#include <charconv>
#include <cstdlib>
#include <string>

#include <emscripten.h>

#include "platform/pc/keyscript.h"
#include "platform/pc/page_text.h"
#include "platform/web/page.h"
#include "platform/web/web_pc.h"
#include "title/title.h"

namespace {

// The settings of the page's address, as the Linux program's options take them; an error
// says what was wrong.
std::string readSettings(web::Settings& settings) {
    if (const auto seed = web::pageSetting("seed")) {
        // (This C++ library has no floating-point from_chars.)
        char* end = nullptr;
        const double value = std::strtod(seed->c_str(), &end);
        if (seed->empty() || *seed->c_str() == ' ' || end != seed->c_str() + seed->size())
            return "seed takes a number, not '" + *seed + "'";
        settings.seed = value;
    }
    if (const auto fps = web::pageSetting("fps")) {
        int value = 0;
        const auto [end, ec] = std::from_chars(fps->data(), fps->data() + fps->size(), value);
        if (fps->empty() || ec != std::errc{} || end != fps->data() + fps->size() || value < 0 || value > 1000)
            return "fps takes a whole number from 0 to 1000, not '" + *fps + "'";
        settings.fps = value;
    }
    if (const auto keys = web::pageSetting("keys")) {
        host::ParsedScript script = host::parseKeyScript(*keys);
        if (!script.error.empty()) return "keys: " + script.error;
        for (const host::ScriptStep& step : script.steps) {
            const bool shot = step.kind == host::ScriptStep::Kind::Shot || step.kind == host::ScriptStep::Kind::Text;
            // A download takes a bare file name.
            if (shot && step.path.find_first_of("/\\") != std::string::npos)
                return "keys: {shot} and {text} take a file name, not '" + step.path + "'";
        }
        settings.keys = std::move(script.steps);
    }
    return {};
}

}  // namespace

// The shown page's text, as {text} saves it, for the page's script (and its tests), which
// calls it by this name.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cadenzo_screen_text() {  // NOLINT(readability-identifier-naming)
    static std::string text;
    const web::WebPc& m = web::machine();
    text = host::pageText(m.adapter, m.adapter.shownPage());
    return text.c_str();
}

int main() {
    web::Settings settings;
    const std::string error = readSettings(settings);
    web::startPc(std::move(settings));
    if (!error.empty()) {
        web::machine().finish(web::RunEnd::Failed, "cadenzo: " + error + "\n");
    }
    web::pageState("running");
    startUp();
    console::endRun();
}
