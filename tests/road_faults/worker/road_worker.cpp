// The worker of the kill test: walks the document road on one database until
// it is killed. Before each trip it writes one byte to its standard output,
// so that the parent knows the work is under way; a call that fails ends the
// worker with its reason on the standard error and exit status 2.
//
//   wcorvelin_road_worker <server> <database> <seed>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "road_faults/road_round.hpp"
#include "support/regional.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <server> <database> <seed>\n", argv[0]);
        return 1;
    }
    wcv::regional() = wcv::test::portugueseRegional();
    wcv::testing::road::RoadTarget target;
    target.server = argv[1];
    target.database = argv[2];
    try {
        wcv::testing::road::RoadDriver driver(target, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        for (;;) {
            if (::write(STDOUT_FILENO, ".", 1) != 1) return 3;
            const std::string failed = driver.trip();
            if (!failed.empty()) {
                std::fprintf(stderr, "%s\n", failed.c_str());
                return 2;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "raised: %s\n", e.what());
        return 2;
    }
}
