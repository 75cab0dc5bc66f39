/*
 * Turns the argument list into an Options value, or into one error message that names the
 * offending option. parseCommandLine walks the arguments once. Plain switches go through
 * switchFlag, the other options fetch a value and check it, numbers by way of parseNumber. The
 * first problem ends the walk, so callers must look at ok() before using the options.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cmath>

namespace app {

namespace {

// Succeeds only when the whole text is one number: for "12x" from_chars stops at the x, so p is
// not end and the text is refused. Empty text, a leading space or plus sign, and values too large
// for T fail as well.
template <class T> bool parseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// The option a switch (a flag without a value) turns on; null for any other flag.
bool* switchFlag(Options& o, const std::string& flag) {
    if (flag == "--help" || flag == "-h") return &o.help;
    if (flag == "--version") return &o.version;
    if (flag == "--headless") return &o.headless;
    if (flag == "--fullscreen") return &o.fullscreen;
    if (flag == "--touch") return &o.touch;
    return nullptr;
}

}  // namespace

// The two literals are joined at compile time, so DRIFT_VERSION has to expand to a string literal.
std::string versionText() { return "drift " DRIFT_VERSION; }

// The window size shown here is plain text; keep it in step with the defaults in Options.
std::string usage() {
    return "usage: drift [options]\n"
           "  --help               show this help and exit\n"
           "  --version            show the version and exit\n"
           "  --data-dir DIR       folder for the save (prefs.sqlite) and the log (drift.log)\n"
           "  --scene NAME         start in scene NAME (for example TestPad)\n"
           "  --headless           no window or sound device: null backends, fixed 50 Hz step\n"
           "  --frames N           stop after N frames\n"
           "  --seconds S          stop after S seconds of game time\n"
           "  --screenshot FILE    write the last frame as a PNG (windowed only)\n"
           "  --width W --height H window size in pixels (default 1280 x 720)\n"
           "  --fullscreen         start fullscreen (F11 toggles)\n"
           "  --touch              drive with the on-screen touch controls, the mouse as a finger\n";
}

// Expects the arguments without the program name. A repeated option overwrites the earlier one,
// and --help does not end the walk, so a bad option after it is still an error.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    auto fail = [&](std::string msg) {
        r.error = std::move(msg);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0) {
            // Splits at the first '=' only, so "--data-dir=a=b" gives the value "a=b". args[i]
            // keeps the full text for messages.
            if (auto eq = a.find('='); eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                inlineValue = true;
            }
        }
        auto needValue = [&](const char* what) -> bool {
            if (inlineValue) return !value.empty();
            if (i + 1 >= args.size()) return false;
            // Advancing i here keeps the loop from reading the value as the next option.
            value = args[++i];
            (void)what;
            return true;
        };
        if (bool* flag = switchFlag(o, a)) {
            // A switch given a value ("--headless=0") would otherwise be
            // taken as switched on, the opposite of what was likely meant.
            if (inlineValue) return fail(a + " takes no value, got '" + args[i] + "'; fix: write " + a + " alone");
            *flag = true;
        } else if (a == "--data-dir") {
            if (!needValue("DIR")) return fail("--data-dir needs a folder");
            o.dataDir = value;
        } else if (a == "--scene") {
            if (!needValue("NAME")) return fail("--scene needs a scene name");
            o.scene = value;
        } else if (a == "--screenshot") {
            if (!needValue("FILE")) return fail("--screenshot needs a file name");
            // The length test comes first because size() - 4 would wrap on shorter text. It also
            // demands a name before the ending: "a.png" passes, ".png" does not.
            if (value.size() < 5 || value.substr(value.size() - 4) != ".png")
                return fail("--screenshot needs a .png file name, got '" + value + "'");
            o.screenshot = value;
        } else if (a == "--frames") {
            long n = 0;
            // needValue has to run first, since it fills value. "10.5" fails because parsing stops
            // at the point.
            if (!needValue("N") || !parseNumber(value, n) || n < 1)
                return fail("--frames needs a whole number of at least 1, got '" + value + "'");
            o.frames = n;
        } else if (a == "--seconds") {
            double s = 0;
            // from_chars accepts "nan" and "inf": the negated comparison refuses the first,
            // isfinite the second.
            if (!needValue("S") || !parseNumber(value, s) || !(s > 0) || !std::isfinite(s))
                return fail("--seconds needs a positive number, got '" + value + "'");
            o.seconds = s;
        } else if (a == "--width" || a == "--height") {
            int n = 0;
            if (!needValue("PIXELS") || !parseNumber(value, n) || n < 64 || n > 16384)
                return fail(a + " needs a whole number of pixels between 64 and 16384, got '" + value + "'");
            (a == "--width" ? o.width : o.height) = n;
        } else {
            return fail("unknown option '" + args[i] + "'");
        }
    }
    return r;
}

}  // namespace app
