#include "frame/call_state.hpp"

#include <utility>

namespace wcv::frame {

void CallState::clearSettings() {
    CallState fresh;
    fresh.gMsgErro = std::move(gMsgErro);
    fresh.gErroNumero = gErroNumero;
    fresh.gErroDescricao = std::move(gErroDescricao);
    *this = std::move(fresh);
}

void CallState::adopt(const CallState& loaded) {
    // Assigned in place, so that texts reuse the room they already have.
    std::string msg = std::move(gMsgErro), description = std::move(gErroDescricao);
    const std::int32_t number = gErroNumero;
    *this = loaded;
    gMsgErro = std::move(msg);
    gErroNumero = number;
    gErroDescricao = std::move(description);
}

CallState& callState() {
    thread_local CallState state;
    return state;
}

} // namespace wcv::frame
