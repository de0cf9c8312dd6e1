// The utility object's creation and its per-thread instance.
#include "util/ediv.hpp"

namespace wcv {

EDiv::EDiv()
    : monthNames_{"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                  "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"} {}

EDiv& gEDiv() {
    thread_local EDiv instance;
    return instance;
}

} // namespace wcv
