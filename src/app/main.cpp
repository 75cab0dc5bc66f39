// drift: the car drifting and tuning game.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GameApp.h"

// Skips argv[0], since parseCommandLine expects options only.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::ParseResult parsed = app::parseCommandLine(args);
    // Errors come before help, so "--help --bogus" prints the message and usage to stderr and
    // exits with 2, while a valid --help writes to stdout and exits with 0.
    if (!parsed.ok()) {
        std::fprintf(stderr, "drift: %s\n\n%s", parsed.error.c_str(), app::usage().c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::printf("%s", app::usage().c_str());
        return 0;
    }
    if (parsed.options.version) {
        std::printf("%s\n", app::versionText().c_str());
        return 0;
    }
    return app::runGame(parsed.options);
}
