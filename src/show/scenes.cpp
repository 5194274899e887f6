// scenes.txt: which of the streaming software's scenes puts up which caption, and which scene a
// caption's countdown hands over to at 0:00. demo-remote follow acts on it; demo-assets check
// reads it for what would go wrong.
#include "show.h"

#include <utf8proc.h>

#include <cstring>

namespace {

// ASCII spaces and tabs around a part of a line.
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// "KEY" or "KEY then SCENE", the part of a line after its "=".
bool parse_right(const std::string& right, int& key, std::string& then) {
    // The key is one digit with a blank or nothing after it, so "12" is refused rather than read
    // as key 1. A refused part may already have changed key: "3 soon" sets it to 3 and then
    // returns false, so the caller uses key only on true.
    const std::string r = trimmed(right);
    if (r.empty() || r[0] < '1' || r[0] > '9')
        return false;
    key = r[0] - '0';
    then.clear();
    if (r.size() == 1)
        return true;
    if (r[1] != ' ' && r[1] != '\t')
        return false;
    const std::string rest = trimmed(r.substr(1));
    // The size test comes before rest[4] is read, and six is the least that holds "then", a blank
    // and a one-character scene. A bare "then" or "thenB" is refused.
    if (rest.compare(0, 4, "then") != 0 || rest.size() < 6 || (rest[4] != ' ' && rest[4] != '\t'))
        return false;
    then = trimmed(rest.substr(5));
    return !then.empty();
}

// Counts the bytes that do not continue a character (10xxxxxx), so a two-byte "é" is one. The
// count holds for valid UTF-8, which parse_scenes checks before it calls this.
long characters(const std::string& s) {
    long n = 0;
    for (unsigned char c : s)
        n += (c & 0xc0) != 0x80;
    return n;
}

} // namespace

std::string parse_scenes(std::string bytes, std::vector<scene_rule>& rules) {
    rules.clear();
    std::vector<std::string> lines;
    const std::string undecoded = text_lines(std::move(bytes), lines);
    if (!undecoded.empty())
        return undecoded;
    // Rules gather here and reach the caller after the last line passes, so an error on a later
    // line leaves rules empty, not half filled.
    std::vector<scene_rule> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string at = "line " + std::to_string(i + 1);
        const std::string line = trimmed(lines[i]);
        if (line.empty() || line[0] == '#')
            continue; // a blank line, or a note of the user's
        if (found.size() >= SCENES_MAX)
            return at + " is a rule past the " + std::to_string(SCENES_MAX) + " a file may hold";
        // Tested apart because a NUL byte is valid UTF-8 and would pass the loop below.
        if (line.find('\0') != std::string::npos)
            return at + " holds a NUL byte";
        const auto* text = reinterpret_cast<const utf8proc_uint8_t*>(line.data());
        for (utf8proc_ssize_t pos = 0; pos < utf8proc_ssize_t(line.size());) {
            utf8proc_int32_t cp = 0;
            const utf8proc_ssize_t n =
                utf8proc_iterate(text + pos, utf8proc_ssize_t(line.size()) - pos, &cp);
            if (n <= 0)
                return at + " is not UTF-8 text";
            pos += n;
        }
        // The first "=" after which a key follows: a scene's name may hold one of its own.
        scene_rule rule;
        bool parsed = false;
        // "A = B = 3" fails at its first "=", since "B = 3" begins with no key, and splits at the
        // second into scene "A = B", key 3. "A = 3 then B = C" splits at the first and hands over
        // to "B = C".
        for (size_t eq = line.find('='); eq != std::string::npos && !parsed;
             eq = line.find('=', eq + 1)) {
            rule.scene = trimmed(line.substr(0, eq));
            parsed = !rule.scene.empty() && parse_right(line.substr(eq + 1), rule.key, rule.then);
        }
        if (!parsed)
            return at + " is not SCENE = KEY or SCENE = KEY then SCENE, such as \"Be Right "
                        "Back = 3\"";
        if (characters(rule.scene) > SCENE_NAME_MAX || characters(rule.then) > SCENE_NAME_MAX)
            return at + " names a scene longer than " + std::to_string(SCENE_NAME_MAX) +
                   " characters";
        // Names compare byte for byte, as in rule_for, so its first match is the only one; names
        // differing in case alone are separate rules.
        for (const scene_rule& before : found)
            if (before.scene == rule.scene)
                return at + " names the scene " + quoted(rule.scene) + " again, after line " +
                       std::to_string(before.line);
        rule.line = int(i + 1);
        found.push_back(rule);
    }
    rules = found;
    return "";
}

scene_file read_scenes(const std::string& path) {
    scene_file f;
    std::string bytes;
    f.error = read_show_text(path, f.present, bytes);
    if (f.present && f.error.empty())
        f.error = parse_scenes(bytes, f.rules);
    return f;
}

// The pointer is into rules, so it holds only while that vector lives and is not changed.
const scene_rule* rule_for(const std::vector<scene_rule>& rules, const std::string& scene) {
    for (const scene_rule& r : rules)
        if (r.scene == scene)
            return &r;
    return nullptr;
}

// "Be Right Back" and "be rightback" both give "berightback". A name that cannot be mapped gives
// "", as does one of spaces alone.
std::string scene_likeness(const std::string& name) {
    std::string folded;
    utf8proc_uint8_t* out = nullptr;
    if (utf8proc_map(
            reinterpret_cast<const utf8proc_uint8_t*>(name.data()), utf8proc_ssize_t(name.size()),
            &out, utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STABLE)) >= 0 &&
        out != nullptr)
        folded = reinterpret_cast<const char*>(out);
    // utf8proc_map allocates its result with malloc and leaves it to the caller; after a failure
    // out is null, which free ignores.
    free(out);
    // Spaces of any script dropped.
    std::string kept;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(folded.data());
    for (utf8proc_ssize_t at = 0; at < utf8proc_ssize_t(folded.size());) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n =
            utf8proc_iterate(p + at, utf8proc_ssize_t(folded.size()) - at, &cp);
        if (n <= 0)
            break;
        if (utf8proc_category(cp) != UTF8PROC_CATEGORY_ZS && cp != '\t')
            kept.append(folded, size_t(at), size_t(n));
        at += n;
    }
    return kept;
}
