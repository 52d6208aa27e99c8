// keyscript.cpp: reading a key script.
//   a printable character is that key; {Name} a named key; {wait N}; {shot PATH};
//   {text PATH}; [ ... ] keys typed together.
#include "platform/host/keyscript.h"

#include <charconv>

namespace host {

namespace {

// One {...} token; returns false with an error.
bool parseBraced(std::string_view body, std::vector<ScriptStep>& steps, bool grouped, std::string& error) {
    // Only the first space splits, so {shot my file.png} keeps "my file.png" whole. Without a
    // space, word is the entire body and argument is empty.
    const auto space = body.find(' ');
    const std::string_view word = body.substr(0, space);
    const std::string_view argument = space == std::string_view::npos ? "" : body.substr(space + 1);
    if (word == "wait" || word == "shot" || word == "text") {
        // An open group is the last step, still being filled: a step pushed here would receive the
        // group's later keys.
        if (grouped) {
            error = "{" + std::string(word) + "} cannot stand inside [ ]";
            return false;
        }
        if (argument.empty()) {
            error = "{" + std::string(word) + "} needs an argument";
            return false;
        }
        // All three kinds first take the argument as path; Wait then reads it into count and
        // clears path.
        ScriptStep step{word == "wait" ? ScriptStep::Kind::Wait
                        : word == "shot" ? ScriptStep::Kind::Shot
                                         : ScriptStep::Kind::Text, {}, 0, std::string(argument)};
        if (step.kind == ScriptStep::Kind::Wait) {
            const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), step.count);
            // from_chars stops at the first character it cannot use, so the end check refuses
            // {wait 5x}. {wait -1} parses and falls to the sign check, while {wait 0} passes.
            if (ec != std::errc{} || end != argument.data() + argument.size() || step.count < 0) {
                error = "{wait N} takes a whole number, not '" + std::string(argument) + "'";
                return false;
            }
            step.path.clear();
        }
        steps.push_back(std::move(step));
        return true;
    }
    const auto key = keyWordForName(body);
    if (!key) {
        error = "unknown key {" + std::string(body) + "}";
        return false;
    }
    // The group's step already exists, pushed empty by parseKeyScript at the '['. So a[b{Enter}]
    // gives two steps, the first with one key and the second with two.
    if (grouped) steps.back().keys.push_back(*key);
    else steps.push_back(ScriptStep{ScriptStep::Kind::Keys, {*key}, 0, {}});
    return true;
}

}  // namespace

ParsedScript parseKeyScript(std::string_view script) {
    // Reading stops at the first error and the steps before it stay in the result, so error must
    // be checked before steps are used.
    ParsedScript parsed;
    bool grouped = false;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '{') {
            const auto close = script.find('}', i);
            if (close == std::string_view::npos) {
                parsed.error = "a '{' without its '}'";
                return parsed;
            }
            if (!parseBraced(script.substr(i + 1, close - i - 1), parsed.steps, grouped, parsed.error)) return parsed;
            // The loop's own ++i then moves past the '}'.
            i = close;
        } else if (c == '[' && !grouped) {
            grouped = true;
            // Pushed before any key is known, so [] leaves a Keys step with no keys.
            parsed.steps.push_back(ScriptStep{ScriptStep::Kind::Keys, {}, 0, {}});
        } else if (c == ']' && grouped) {
            grouped = false;
        } else {
            // A '[' inside a group and a ']' outside one also come here and are looked up like
            // other characters.
            const KeyWord word = keyWordForCharacter(c);
            if (word == 0) {
                parsed.error = std::string("no key types '") + c + "'";
                return parsed;
            }
            if (grouped) parsed.steps.back().keys.push_back(word);
            else parsed.steps.push_back(ScriptStep{ScriptStep::Kind::Keys, {word}, 0, {}});
        }
    }
    if (grouped) parsed.error = "a '[' without its ']'";
    return parsed;
}

}  // namespace host
